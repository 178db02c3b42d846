#!/usr/bin/env bash
# Idle memory of one or more builds of Tavlo, runs alternating between them:
# each run starts `tavlo --simulate` under Xvfb with trayer, opens and closes
# the panel from the tray icon, waits 35 s (Qt's pooled threads retire after
# 30 s) and reads the resident set and the anonymous memory.
# Usage: bench/idle_memory.sh runs build-dir/tavlo [other-build-dir/tavlo ...]
# (each binary must be named tavlo: the tray icon is found by its class)
set -euo pipefail

runs=$1; shift
source "$(dirname "$0")/lib.sh"

start_xvfb
start_trayer

anon_kb() { awk '/^Anonymous:/ { s += $2 } END { print s }' /proc/"$1"/smaps; }

for ((r = 0; r < runs; r++)); do
    for tavlo in "$@"; do
        "$tavlo" --simulate >"$work/log" 2>&1 &
        pid=$!
        until [ -n "$(icon_at)" ]; do sleep 0.05; done
        read -r x y < <(icon_at | tr '+' ' ')
        sleep 0.5
        xdotool mousemove $((x + 11)) $((y + 11)) click 1
        until xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; do sleep 0.05; done
        sleep 0.5
        xdotool mousemove $((x + 11)) $((y + 11)) click 1
        sleep 35
        echo "$tavlo: resident $(rss_mb $pid) MB, anonymous $(anon_kb $pid) kB"
        kill $pid; wait $pid 2>/dev/null || true
    done
done
