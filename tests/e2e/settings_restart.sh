#!/usr/bin/env bash
# The user's setup outlives Tavlo. On the demo machine, under Xvfb, with a
# private XDG_CONFIG_HOME: the panel is set up the way a screen reader does
# it (atspi_setup.py), the tray program is ended with SIGTERM and started
# again, and the panel shows the same setup. The demo keeps its own file:
# the real setup's is never written. Skips (77) without AT-SPI or its
# Python bindings. $1: the tray program.
set -euo pipefail

tray=$1
source "$(dirname "$0")/lib.sh"

launcher=/usr/libexec/at-spi-bus-launcher
python=/usr/bin/python3
[ -x "$launcher" ] || { echo "SKIP: at-spi2-core is missing"; exit 77; }
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || { echo "SKIP: python3-gi's Atspi is missing"; exit 77; }

start_xvfb

group=""
end_group() { [ -n "$group" ] && kill -- "-$group" 2>/dev/null || true; }
trap 'end_group; cleanup' EXIT
setsid dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
group=$!
wait_for 100 test -s "$work/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export XDG_CONFIG_HOME="$work/config"
settings="$XDG_CONFIG_HOME/tavlo/settings-demo.json"

start_tavlo() {
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$tray" --simulate >>"$work/tavlo.log" 2>&1 &
    tavlo_pid=$!
    pids+=("$tavlo_pid")
    wait_for 100 panel_window || fail "the panel did not open"
}

start_tavlo
"$python" "$(dirname "$0")/atspi_setup.py" choose || fail "the setup could not be made"
kill -TERM "$tavlo_pid"
status=0
wait "$tavlo_pid" || status=$?
[ "$status" -eq 0 ] || fail "Tavlo ended with status $status on SIGTERM"
[ -s "$settings" ] || fail "nothing was saved in $settings"
[ ! -e "$XDG_CONFIG_HOME/tavlo/settings.json" ] || fail "the demo wrote the real setup's file"
ls "$XDG_CONFIG_HOME/tavlo" | grep -q '\.bad-' && fail "the saved file was set aside"

start_tavlo
"$python" "$(dirname "$0")/atspi_setup.py" check || fail "the restarted panel shows another setup: $(cat "$settings")"
echo "1 passed, 0 failed"
