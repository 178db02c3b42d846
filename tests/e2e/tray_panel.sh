#!/usr/bin/env bash
# Runs Tavlo on the simulated machine under Xvfb with a real tray host
# (trayer), and clicks it the way a user does with xdotool:
#   the icon opens the panel right below it, a second click on the icon and a
#   click elsewhere close it, a second start toggles it, and SIGTERM runs the
#   termination hook. trayer tells no colours of its own: the icon takes
#   them from the panel around it, dark on its light grey, light on a dark
#   tint.
set -euo pipefail

tavlo=$1
out=${2:-.}
source "$(dirname "$0")/lib.sh"

start_xvfb
start_trayer
trayer_pid=${pids[-1]}

QT_LOGGING_RULES="tavlo.shell.info=true" "$tavlo" --simulate >"$work/tavlo.log" 2>&1 &
tavlo_pid=$!
pids+=($tavlo_pid)

has_icon() { [ -n "$(icon_at)" ]; }
wait_for 100 has_icon || fail "no tray icon appeared"
read -r icon_x icon_y < <(icon_at | tr '+' ' ')
icon_cx=$((icon_x + 11)); icon_cy=$((icon_y + 11))
# Seen on the panel: the icon reads the panel's colour a moment after it
# is embedded.
icon_seen() { import -window root "$work/tray.png" && icon_fits "$work/tray.png" "22x22+$icon_x+$icon_y" "$1"; }
wait_for 30 icon_seen light || fail "the icon can hardly be seen on trayer's light panel"

panel_visible() { xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; }
panel_hidden() { ! panel_visible; }

click_at() { xdotool mousemove "$1" "$2" click 1; }

# 1. Opening: right below the icon, kept on the screen.
click_at $icon_cx $icon_cy
wait_for 50 panel_visible || fail "the panel did not open on a click on the icon"
win=$(xdotool search --onlyvisible --name '^Tavlo$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" -eq 340 ] && [ "$HEIGHT" -eq 480 ] || fail "panel is ${WIDTH}x${HEIGHT}, not 340x480"
gap=$((Y - (icon_y + 22)))
[ "$gap" -ge 0 ] && [ "$gap" -le 12 ] || fail "panel top $Y is not right below the icon (bottom $((icon_y + 22)))"
[ $((X + WIDTH)) -le 1280 ] && [ "$X" -ge 0 ] || fail "panel at x=$X leaves the screen"
[ "$icon_cx" -ge "$X" ] && [ "$icon_cx" -le $((X + WIDTH)) ] || fail "panel at x=$X is not under the icon at $icon_cx"
if command -v import >/dev/null; then import -window root "$out/e2e-panel-open.png" || true; fi

# 2. A second click on the icon closes it.
sleep 0.4
click_at $icon_cx $icon_cy
wait_for 30 panel_hidden || fail "a second click on the icon did not close the panel"
sleep 0.5
panel_hidden || fail "the panel came back after the second click"

# 3. A click outside closes it.
click_at $icon_cx $icon_cy
wait_for 50 panel_visible || fail "the panel did not reopen"
sleep 0.4
click_at 200 600
wait_for 30 panel_hidden || fail "a click outside did not close the panel"

# 4. Starting Tavlo again toggles the running one and exits.
timeout 10 "$tavlo" --simulate >"$work/second.log" 2>&1 || fail "the second start did not exit cleanly"
wait_for 50 panel_visible || fail "a second start did not open the panel of the first"
kill -0 $tavlo_pid || fail "the first Tavlo ended when the second started"
sleep 0.4
click_at 200 600
wait_for 30 panel_hidden || fail "the panel did not close"

# 5. SIGTERM runs the termination hook and ends the process.
kill -TERM $tavlo_pid
wait_for 50 bash -c "! kill -0 $tavlo_pid 2>/dev/null" || fail "Tavlo did not exit on SIGTERM"
grep -q "termination hook ran" "$work/tavlo.log" || fail "SIGTERM did not run the termination hook"

# 6. On a dark tray the icon is light.
kill "$trayer_pid" 2>/dev/null || true # it may have ended with the icon it held
wait "$trayer_pid" 2>/dev/null || true
start_trayer --transparent true --alpha 0 --tint 0x303030
"$tavlo" --simulate >"$work/tavlo.log" 2>&1 &
pids+=($!)
wait_for 100 has_icon || fail "no tray icon appeared on the dark tray"
read -r icon_x icon_y < <(icon_at | tr '+' ' ')
wait_for 30 icon_seen dark || fail "the icon can hardly be seen on trayer's dark panel"
cp "$work/tray.png" "$out/e2e-tray-dark.png" 2>/dev/null || true

echo "1 passed, 0 failed"
