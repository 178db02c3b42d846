#!/usr/bin/env bash
# The camera check on the real Qt Multimedia backend under Xvfb. Where no
# camera is attached (as on a build machine) it must say so instead of
# opening a window onto a test pattern; with one, the window opens.
set -euo pipefail

driver=$1
source "$(dirname "$0")/lib.sh"

start_xvfb
"$driver" camera >"$work/tavlo.log" 2>&1 &
pids+=($!)
window_shown() { xdotool search --onlyvisible --name '^Camera Check$' >/dev/null 2>&1; }
alert_shown() { xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; }

if compgen -G "/dev/video*" >/dev/null; then
    wait_for 100 window_shown || fail "no camera check window although a camera is attached"
    eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Camera Check$' | head -n1)")"
    [ "$WIDTH" -eq 360 ] && [ "$HEIGHT" -eq 270 ] || fail "camera window is ${WIDTH}x${HEIGHT}, not 360x270"
else
    wait_for 100 grep -qx "alert: No camera found. | Connect a camera and try again." "$work/tavlo.log" \
        || fail "no \"No camera found.\" alert without a camera"
    wait_for 50 alert_shown || fail "the alert did not show"
    window_shown && fail "a camera window opened without a camera"
    grep -q "^camera window" "$work/tavlo.log" && fail "the check went on before the alert was answered"
    # The answer must come from Qt Multimedia, not from a camera module that failed to load.
    grep -q "camera module" "$work/tavlo.log" && fail "the camera module did not load"
fi

echo "1 passed, 0 failed"
