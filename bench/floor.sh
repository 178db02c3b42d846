#!/usr/bin/env bash
# Tavlo (--simulate) against the floor (bench/floor/: the least Qt Quick tray
# program with a like panel), runs interleaved on one Xvfb with trayer as the
# tray. Per program and run: start to the tray icon's pixels (wall, and CPU of
# all threads then), tray click to the panel's first frame (its own log line;
# for the first opening and five later ones),
# the CPU of a switch to a tab shown before, and the idle resident and private
# dirty memory 40 s after every tab was shown and the panel closed.
# Prints each median and the ratio Tavlo / floor.
# Usage: bench/floor.sh path/to/build [runs] [extra tavlo args...]
set -euo pipefail

build=$1
runs=${2:-5}
source "$(dirname "$0")/lib.sh"

start_xvfb
start_trayer

# A thread that ends between the glob and the read is skipped, not fatal.
cpu_us() { { cat /proc/"$1"/task/*/schedstat 2>/dev/null || true; } | awk '{ s += $1 } END { printf "%d", s / 1000 }'; }
rollup_kb() { awk -v k="$2:" '$1 == k { print $2 }' /proc/"$1"/smaps_rollup; }

declare -A fig
add() { fig[$1]+="$2 "; }

# One session: start, open from the icon, every tab, three rounds of switches
# to tabs seen before, close. The program stays running for the idle figures.
session() {
    local name=$1 class=$2 title=$3; shift 3
    local pid wall cpu ix iy
    read -r pid wall cpu ix iy < <(QT_LOGGING_RULES="tavlo.bench.info=true" \
        "$build/bench/trayprobe" "$work/$name.log" "$class" "$@")
    [ "$wall" != -1 ] || fail "$name: no tray icon"
    add "$name.wall" "$wall"; add "$name.cpu" "$cpu"
    running+=("$name:$pid")
    sleep 1
    xdotool mousemove $((ix + 11)) $((iy + 11)) click 1
    wait_for 100 xdotool search --onlyvisible --name "^$title\$" >/dev/null || fail "$name: no panel"
    sleep 0.5
    add "$name.frame" "$(sed -n 's/.*panel visible \([0-9.]*\) ms.*/\1/p' "$work/$name.log" | head -n1)"
    local win wx wy
    win=$(xdotool search --onlyvisible --name "^$title\$" | head -n1)
    read -r wx wy < <(xdotool getwindowgeometry "$win" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }')
    for x in 128 208 288 48; do xdotool mousemove $((wx + x)) $((wy + 70)) click 1; sleep 0.6; done
    local c0 c1
    for round in 1 2 3; do
        for x in 128 208 288 48; do
            xdotool mousemove $((wx + x)) $((wy + 70))
            sleep 0.3
            c0=$(cpu_us $pid)
            xdotool click 1
            sleep 0.5
            c1=$(cpu_us $pid)
            add "$name.switch" "$(( c1 - c0 ))"
            add "$name.switch$x" "$(( c1 - c0 ))"
        done
        # The same wait without a click: what the open panel costs by itself.
        c0=$(cpu_us $pid); sleep 0.5; c1=$(cpu_us $pid)
        add "$name.still" "$(( c1 - c0 ))"
    done
    xdotool mousemove $((ix + 11)) $((iy + 11)) click 1
    sleep 0.5
    # One opening swings by a factor of two on a shared machine: five more,
    # each after the panel was closed and its resources given back.
    for reopen in 1 2 3 4 5; do
        xdotool mousemove $((ix + 11)) $((iy + 11)) click 1
        wait_for 100 xdotool search --onlyvisible --name "^$title\$" >/dev/null || fail "$name: no panel again"
        sleep 0.4
        xdotool mousemove $((ix + 11)) $((iy + 11)) click 1
        sleep 0.6
    done
    add "$name.reframe" "$(sed -n 's/.*panel visible \([0-9.]*\) ms.*/\1/p' "$work/$name.log" | tail -n +2 | tr '\n' ' ')"
}

for ((r = 0; r < runs; r++)); do
    running=()
    order=(tavlo floor)
    ((r % 2)) && order=(floor tavlo)
    for p in "${order[@]}"; do
        if [ "$p" = tavlo ]; then session tavlo tavlo Tavlo "$build/tavlo" --simulate "${@:3}"
        else session floor floor Floor "$build/bench/floor"; fi
    done
    # Qt's pooled threads retire after 30 s idle.
    sleep 40
    for entry in "${running[@]}"; do
        name=${entry%%:*} pid=${entry#*:}
        add "$name.rss" "$(rollup_kb $pid Rss)"
        add "$name.dirty" "$(rollup_kb $pid Private_Dirty)"
        # FLOOR_SMAPS=folder keeps each program's last smaps there.
        [ -n "${FLOOR_SMAPS:-}" ] && cp /proc/"$pid"/smaps "$FLOOR_SMAPS/$name.smaps"
        kill "$pid"
    done
    for entry in "${running[@]}"; do
        while kill -0 "${entry#*:}" 2>/dev/null; do sleep 0.05; done
    done
done

med() { tr ' ' '\n' <<<"${fig[$1]}" | grep . | median; }
row() { # label key scale unit goal
    local t f
    t=$(med "tavlo.$2") f=$(med "floor.$2")
    awk -v l="$1" -v t="$t" -v f="$f" -v s="$3" -v u="$4" -v g="$5" \
        'BEGIN { printf "| %s | %.1f %s | %.1f %s | %.2f | %s |\n", l, t / s, u, f / s, u, t / f, g }'
}
echo "runs: $runs, interleaved; medians"
echo "| figure | Tavlo | floor | ratio | goal |"
echo "|---|---|---|---|---|"
row "idle resident, every tab shown" rss 1024 MB "<= 1.1"
row "idle private dirty, every tab shown" dirty 1024 MB "Tavlo <= 8 MB"
row "start to tray icon drawn, CPU" cpu 1 ms "<= 1.3"
row "start to tray icon drawn, wall" wall 1 ms "<= 1.3"
row "switch to a tab seen before, CPU" switch 1000 ms "<= 1.5"
for x in 48:Sound 128:Screens 208:Desk 288:Pocket; do
    row "- to the ${x#*:} tab (floor: the tab in its place)" "switch${x%%:*}" 1000 ms ""
done
row "the same 0.5 s without a click, CPU" still 1000 ms ""
row "tray click to the panel's first frame" frame 1 ms "<= 1.3"
row "- the five openings after it, each run" reframe 1 ms ""
