#!/usr/bin/env bash
# Runs Tavlo on the simulated machine under Xvfb with the accessibility bus
# of a private session bus, and reads its panel through AT-SPI as a screen
# reader does (atspi_panel.py). Skips (77) without AT-SPI or its Python
# bindings.
set -euo pipefail

tavlo=$1
source "$(dirname "$0")/lib.sh"

launcher=/usr/libexec/at-spi-bus-launcher
python=/usr/bin/python3
[ -x "$launcher" ] || { echo "SKIP: at-spi2-core is missing"; exit 77; }
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || { echo "SKIP: python3-gi's Atspi is missing"; exit 77; }

start_xvfb

# The session bus, the accessibility bus it launches and the registry live
# in a process group of their own, which goes as a whole.
group=""
end_group() { [ -n "$group" ] && kill -- "-$group" 2>/dev/null || true; }
trap 'end_group; cleanup' EXIT
setsid dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
group=$!
wait_for 100 test -s "$work/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$tavlo" --simulate >"$work/tavlo.log" 2>&1 &
pids+=($!)
wait_for 100 panel_window || fail "the panel did not open"

"$python" "$(dirname "$0")/atspi_panel.py" "$tavlo" || fail "the panel does not read as it should"
echo "1 passed, 0 failed"
