#!/usr/bin/env bash
# Runs Tavlo on the real Linux backend under an X server whose one output has
# neither a backlight nor DDC/CI: the Screens slider must set the output's
# gamma ramp, and quitting (SIGINT) must put the old ramp back; after a
# SIGKILL the next start must put it back while it is still Tavlo's.
#
# The server is Xorg with the dummy video driver: Xvfb answers gamma ramp
# queries with garbage, so it cannot tell whether a ramp was restored.
# Without root Xorg may refuse to start; the test is skipped then (77).
set -euo pipefail

tavlo=$1
source "$(dirname "$0")/lib.sh"

cat >"$work/dummy.conf" <<'CONF'
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1280x800"
    EndSubSection
EndSection
CONF
mkdir "$work/conf.d"
exec 3>"$work/display"
Xorg -displayfd 3 -config "$work/dummy.conf" -configdir "$work/conf.d" -noreset -nolisten tcp \
     -sharevts -novtswitch -logfile "$work/xorg.log" >"$work/xorg.out" 2>&1 &
pids+=($!)
if ! wait_for 100 test -s "$work/display"; then
    echo "SKIP: Xorg with the dummy driver did not start here" >&2
    sed 's/^/  xorg: /' "$work/xorg.out" >&2 || true
    exit 77
fi
use_display

output=$(xrandr | awk '/ connected/ { print $1; exit }')
[ -n "$output" ] || fail "the X server shows no output"
brightness() { xrandr --current --verbose | awk '/Brightness:/ { print $2; exit }'; }

# No tray host: the panel opens at start as a window at the top left.
panel_up() { xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; }
start_tavlo() {
    "$tavlo" >>"$work/tavlo.log" 2>&1 &
    tavlo_pid=$!
    pids+=($tavlo_pid)
    wait_for 100 panel_up || fail "the panel did not open"
    win=$(xdotool search --onlyvisible --name '^Tavlo$' | head -n1)
    eval "$(xdotool getwindowgeometry --shell "$win")"
    sleep 0.3
}
# Panel coordinates: the Screens tab, then a quarter along the first slider.
dim_to_a_quarter() {
    xdotool mousemove $((X + 130)) $((Y + 70)) click 1
    sleep 0.3
    xdotool mousemove $((X + 101)) $((Y + 180)) click 1
    wait_for 30 is_dimmed || fail "the slider did not set the gamma ramp (brightness $(brightness))"
}
is_dimmed() { awk -v b="$(brightness)" 'BEGIN { exit !(b >= 0.2 && b <= 0.3) }'; }
gone() { ! kill -0 "$tavlo_pid" 2>/dev/null; }
journal="$XDG_RUNTIME_DIR/tavlo-gamma-_$(echo "${DISPLAY#:}" | tr -c 'A-Za-z0-9\n' _)"

# A known ramp to come back to.
xrandr --current --output "$output" --gamma 1:1:1 --brightness 0.6
[ "$(brightness)" = "0.60" ] || fail "could not set the starting ramp ($(brightness))"

# 1. A clean quit (SIGINT) puts the old ramp back.
start_tavlo
dim_to_a_quarter
[ "$(stat -c %a "$journal")" = 600 ] || fail "no private journal of the changed ramp at $journal"
kill -INT $tavlo_pid
wait_for 50 gone || fail "Tavlo did not exit on SIGINT"
[ "$(brightness)" = "0.60" ] || fail "quitting did not restore the ramp (brightness $(brightness))"
[ ! -e "$journal" ] || fail "the journal outlived a clean quit"

# 2. Killed: the ramp stays; the next start puts it back, and so does its quit.
start_tavlo
dim_to_a_quarter
kill -KILL $tavlo_pid
wait_for 50 gone || fail "Tavlo did not die"
is_dimmed || fail "the ramp changed by itself after the kill ($(brightness))"
start_tavlo
[ "$(brightness)" = "0.60" ] || fail "the start after a kill left the ramp at $(brightness)"
kill -INT $tavlo_pid
wait_for 50 gone || fail "Tavlo did not exit on SIGINT"
[ "$(brightness)" = "0.60" ] || fail "the quit after a recovery left the ramp at $(brightness)"

# 3. Killed, then the ramp changed by someone else: that one stays.
start_tavlo
dim_to_a_quarter
kill -KILL $tavlo_pid
wait_for 50 gone || fail "Tavlo did not die"
xrandr --current --output "$output" --brightness 0.9
start_tavlo
[ "$(brightness)" = "0.90" ] || fail "a ramp set by another program was replaced ($(brightness))"
kill -INT $tavlo_pid
wait_for 50 gone || fail "Tavlo did not exit on SIGINT"

# 4. A junk journal: no restore, no crash.
xrandr --current --output "$output" --brightness 0.6
head -c 4096 /dev/urandom >"$journal"
start_tavlo
[ "$(brightness)" = "0.60" ] || fail "a junk journal changed the ramp ($(brightness))"
kill -INT $tavlo_pid
wait_for 50 gone || fail "Tavlo did not exit on SIGINT after a junk journal"

echo "4 passed, 0 failed"
