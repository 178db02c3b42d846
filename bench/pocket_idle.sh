#!/usr/bin/env bash
# Idle memory of Tavlo after a text recognition, on the simulated machine
# under Xvfb with trayer as the tray: the panel is opened, "Copy Text" runs
# on the demo picture, the panel is closed, and after 35 s of idleness (Qt's
# pooled threads retire after 30 s) the resident set is read.
# Usage: bench/pocket_idle.sh path/to/tavlo [runs]
set -euo pipefail

tavlo=$1
runs=${2:-3}
source "$(dirname "$0")/lib.sh"

start_xvfb
start_trayer


before=() after=() peak=()
for ((r = 0; r < runs; r++)); do
    "$tavlo" --simulate >"$work/log" 2>&1 &
    pid=$!
    until [ -n "$(icon_at)" ]; do sleep 0.05; done
    read -r ix iy < <(icon_at | tr '+' ' ')
    sleep 0.5
    xdotool mousemove $((ix + 11)) $((iy + 11)) click 1
    wait_for 50 panel_window || fail "the panel did not open"
    click_panel "$(tab_x 3)" $tab_y
    sleep 0.5
    # The demo picture is the first row; its "Copy Text" pill.
    click_panel 215 368
    sleep 3
    xdotool mousemove 600 700 click 1
    sleep 35
    after+=($(rss_mb $pid))
    peak+=($(hwm_mb $pid))
    kill $pid; wait $pid 2>/dev/null || true

    # The same without the recognition.
    "$tavlo" --simulate >"$work/log" 2>&1 &
    pid=$!
    until [ -n "$(icon_at)" ]; do sleep 0.05; done
    sleep 0.5
    xdotool mousemove $((ix + 11)) $((iy + 11)) click 1
    wait_for 50 panel_window || fail "the panel did not open"
    click_panel "$(tab_x 3)" $tab_y
    sleep 3.5
    xdotool mousemove 600 700 click 1
    sleep 35
    before+=($(rss_mb $pid))
    kill $pid; wait $pid 2>/dev/null || true
done

echo "| figure | median of $runs | goal |"
echo "|---|---|---|"
echo "| idle resident memory, Pocket tab shown, no recognition | $(printf '%s\n' "${before[@]}" | median) MB | |"
echo "| idle resident memory after one \"Copy Text\" | $(printf '%s\n' "${after[@]}" | median) MB | 50 MB |"
echo "| peak resident memory during the recognition | $(printf '%s\n' "${peak[@]}" | median) MB | |"
