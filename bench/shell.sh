#!/usr/bin/env bash
# Shell figures, on the simulated machine under Xvfb with trayer as the tray:
#   start to tray icon, click to panel visible, idle memory, idle wake-ups.
# Usage: bench/shell.sh path/to/tavlo [runs]
set -euo pipefail

tavlo=$1
runs=${2:-10}
source "$(dirname "$0")/lib.sh"

start_xvfb
start_trayer

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

start_ms=() click_ms=() frame_ms=()
for ((r = 0; r < runs; r++)); do
    t0=$(now_ms)
    QT_LOGGING_RULES="tavlo.bench.info=true" "$tavlo" --simulate >"$work/log" 2>&1 &
    pid=$!
    until [ -n "$(icon_at)" ]; do sleep 0.005; done
    start_ms+=($(( $(now_ms) - t0 )))
    read -r x y < <(icon_at | tr '+' ' ')
    sleep 0.5
    xdotool mousemove $((x + 11)) $((y + 11))
    # xdotool itself lingers 100 ms after a click: let it click in the background.
    t0=$(now_ms)
    xdotool click 1 &
    until xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; do :; done
    click_ms+=($(( $(now_ms) - t0 )))
    sleep 0.3
    frame_ms+=($(sed -n 's/.*panel visible \([0-9.]*\) ms.*/\1/p' "$work/log" | head -n1))
    xdotool mousemove $((x + 11)) $((y + 11)) click 1
    sleep 0.3
    if [ $r -eq $((runs - 1)) ]; then
        # The last run stays for the idle figures: panel opened once and closed.
        # Qt's pooled threads retire after 30 s idle, once; wait for that first.
        sleep 35
        rss=$(rss_mb $pid)
        ctx $pid >"$work/c0"; sleep 30; ctx $pid >"$work/c1"
        wakeups=$(switches "$work/c0" "$work/c1")
        threads=$(wc -l <"$work/c1")
    fi
    kill $pid; wait $pid 2>/dev/null || true
done

echo "| figure | median of $runs | goal |"
echo "|---|---|---|"
echo "| start to tray icon | $(printf '%s\n' "${start_ms[@]}" | median) ms | |"
echo "| click to panel mapped (X click to window viewable, seen from outside) | $(printf '%s\n' "${click_ms[@]}" | median) ms | |"
echo "| tray click to the panel's first frame on screen (inside view, opening refreshes included) | $(printf '%s\n' "${frame_ms[@]}" | median) ms | 100 ms |"
echo "| idle resident memory, panel opened once and closed | $rss MB | 50 MB |"
echo "| context switches in 30 s, panel closed, all $threads threads | $wakeups | 0 |"
