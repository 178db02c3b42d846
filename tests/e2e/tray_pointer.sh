#!/usr/bin/env bash
# A StatusNotifierItem tray host (a stand-in on a private session bus) never
# tells Tavlo where its icon is: a click there opens the panel under the
# pointer at the click, kept on the screen, and a second click closes it.
# A host that sends the click's place with Activate gets the panel there.
set -euo pipefail

tavlo=$1
host=$2
out=${3:-.}
source "$(dirname "$0")/lib.sh"
for tool in xdotool dbus-daemon dbus-send; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

start_xvfb
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>"$work/dbus.log" &
pids+=($!)
wait_for 100 test -s "$work/bus" || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

"$host" >"$work/items" 2>"$work/host.log" &
pids+=($!)
watcher_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q 'boolean true'
}
wait_for 100 watcher_up || fail "the stand-in tray host did not start"

"$tavlo" --simulate >"$work/tavlo.log" 2>&1 &
pids+=($!)
wait_for 100 test -s "$work/items" || fail "Tavlo registered no StatusNotifierItem"
item=$(head -n1 "$work/items")
[ -z "$(icon_at)" ] || fail "Tavlo made an XEmbed icon besides its StatusNotifierItem"

panel_visible() { xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; }
panel_hidden() { ! panel_visible; }
# A host reports a click by calling Activate with its own idea of a place;
# the pointer is where the user clicked.
pointer_at() { [ "$(xdotool getmouselocation --shell | head -n2 | tr '\n' ' ')" = "X=$1 Y=$2 " ]; }
click_icon_at() {
    xdotool mousemove "$1" "$2"
    wait_for 50 pointer_at "$1" "$2" || fail "the pointer did not move to $1,$2"
    dbus-send --session --print-reply --dest="$item" /StatusNotifierItem \
        org.kde.StatusNotifierItem.Activate int32:${3:-0} int32:${4:-0} >/dev/null
}

# 1. Under the pointer, centred on it.
click_icon_at 700 300
wait_for 50 panel_visible || fail "Activate did not open the panel"
panel_window
[ "$WIDTH" -eq 340 ] && [ "$HEIGHT" -eq 480 ] || fail "panel is ${WIDTH}x${HEIGHT}, not 340x480"
[ "$X" -eq $((700 - 170)) ] && [ "$Y" -eq $((300 + 5)) ] \
    || fail "panel at $X,$Y, not hanging from the pointer at 700,300 (530,305)"
import -window root "$out/e2e-tray-pointer.png" 2>/dev/null || true

# 2. A second click closes it.
sleep 0.4
click_icon_at 700 300
wait_for 30 panel_hidden || fail "a second Activate did not close the panel"

# 3. In a bottom-right corner there is no room below or to the right: the
#    panel opens above the pointer, against the screen's right edge.
sleep 0.4
click_icon_at 1270 795
wait_for 50 panel_visible || fail "Activate did not reopen the panel"
panel_window
[ "$X" -eq $((1280 - 340)) ] && [ "$Y" -eq $((795 - 4 - 480)) ] \
    || fail "panel at $X,$Y, not above the pointer at 1270,795 and on the screen (940,311)"

# 4. A host that says where it was clicked (KDE, GNOME, Xfce do) wins over
#    a pointer that Qt saw elsewhere (through XWayland it is stale).
sleep 0.4
click_icon_at 1270 795
wait_for 30 panel_hidden || fail "Activate did not close the panel"
sleep 0.4
click_icon_at 100 700 1000 12
wait_for 50 panel_visible || fail "Activate with a place did not open the panel"
panel_window
[ "$X" -eq $((1000 - 170)) ] && [ "$Y" -eq $((12 + 5)) ] \
    || fail "panel at $X,$Y, not hanging from Activate's 1000,12 (830,17) but from the pointer"

echo "1 passed, 0 failed"
