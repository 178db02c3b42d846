#!/usr/bin/env bash
# Desk figures with the real Linux backends under Xvfb, a private session
# bus and a stand-in screen saver: wake-ups over 30 s with the panel closed,
# all three automatic triggers on and a timed keep-awake running, and the
# resident memory after every tab was shown.
# Usage: bench/desk.sh path/to/build
set -euo pipefail

build=$1
source "$(dirname "$0")/lib.sh"

start_xvfb
start_trayer
dbus-daemon --session --nofork --print-address=1 >"$work/bus" &
pids+=($!)
wait_for 50 test -s "$work/bus" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
"$build/tests/fakescreensaver" &
pids+=($!)
# A sound server, as on any desktop (without one the sound backend keeps
# trying to reach it).
mkdir -p "$work/pulse"
HOME="$work/pulse" XDG_CONFIG_HOME="$work/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --log-target=stderr \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
    --load="module-null-sink sink_name=desk" 2>"$work/pulse.log" &
pids+=($!)
export PULSE_SERVER="unix:$work/pulse/native"
wait_for 100 test -S "$work/pulse/native" || fail "no sound server"


"$build/tavlo" >"$work/tavlo.log" 2>&1 &
pid=$!
pids+=($pid)
has_icon() { [ -n "$(icon_at)" ]; }
wait_for 100 has_icon || fail "no tray icon"
read -r ix iy < <(icon_at | tr '+' ' ')
xdotool mousemove $((ix + 11)) $((iy + 11)) click 1
wait_for 100 xdotool search --onlyvisible --name '^Tavlo$' >/dev/null || fail "no panel"
win=$(xdotool search --onlyvisible --name '^Tavlo$' | head -n1)
read -r wx wy < <(xdotool getwindowgeometry "$win" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }')
click() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; sleep 0.4; }

# Every tab once, then the Desk tab: 1h, and the three triggers.
for x in 128 208 288 48 208; do click $x 70; done
# Lowest switch first: a reason adds a status line above the switches.
for y in 315 265 290; do click 300 $y; done
click 169 162
import -window root "$work/desk.png"
cp "$work/desk.png" "${DESK_SHOT:-/dev/null}" 2>/dev/null || true
xdotool mousemove $((ix + 11)) $((iy + 11)) click 1
sleep 0.5
xdotool search --onlyvisible --name '^Tavlo$' >/dev/null && fail "panel still open"

# Qt's pooled threads retire after 30 s idle, and Qt's font cache sheds the
# faces a closed panel no longer uses every 10 s for about a minute (seen
# with strace -k: QFontCache::decreaseCache); wait for both first.
sleep 90
rss=$(rss_mb $pid)
ctx $pid >"$work/c0"; sleep 30; ctx $pid >"$work/c1"
wakeups=$(switches "$work/c0" "$work/c1")
busy=$(busy_threads "$work/c0" "$work/c1")
threads=$(wc -l <"$work/c1")
held=$(dbus-send --session --print-reply --dest=org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver \
       org.freedesktop.ScreenSaver.Held | grep -c 'string "Tavlo' || true)

echo "| figure | value | goal |"
echo "|---|---|---|"
echo "| context switches in 30 s, panel closed, 3 triggers on, 1 h keep-awake running, all $threads threads | $wakeups ${busy:+($busy)} | 0 |"
echo "| inhibitions Tavlo held meanwhile (manual + automatic) | $held | 2 |"
echo "| idle resident memory after every tab was shown | $rss MB | 50 MB |"
