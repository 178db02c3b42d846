#!/usr/bin/env bash
# Tavlo in Xfce's own panel (4.18, X11): with a session bus the panel's tray
# speaks StatusNotifier. One click on the icon opens the panel under it, a
# click outside closes it, the icon's menu holds Open Tavlo and Quit Tavlo,
# and Quit ends Tavlo through its termination hook. The icon is drawn to be
# seen on Xfce's light panel and on a dark one, by name through
# StatusNotifier and as pixmaps in the XEmbed tray (Tavlo without a bus).
# Without a compositor the panel is square and fills its window; with
# xfwm4's compositor it floats a few pixels below the bar, rounded and
# with a shadow.
set -euo pipefail

tavlo=$1
out=${2:-.}
source "$(dirname "$0")/lib.sh"
for tool in xfce4-panel xfwm4 xdotool xprop xterm dbus-daemon import convert; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

start_xvfb
private_home
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>"$work/dbus.log" &
pids+=($!)
wait_for 100 test -s "$work/bus" || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

# One panel along the top: a stretching separator and the tray.
mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
XML

watcher_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q 'boolean true'
}
panel_bar() { xdotool search --onlyvisible --class xfce4-panel >/dev/null 2>&1; }
desktop=()
# Starts xfwm4 and the panel afresh: $1 the GTK theme (Adwaita is light,
# Adwaita:dark dark), $2 on or off for xfwm4's compositor.
start_xfce() {
    for pid in "${desktop[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    desktop=()
    xfwm4 --compositor="$2" >>"$work/xfwm4.log" 2>&1 &
    desktop+=($!); pids+=($!)
    GTK_THEME=$1 xfce4-panel >>"$work/panel.log" 2>&1 &
    desktop+=($!); pids+=($!)
    wait_for 200 watcher_up || fail "Xfce's panel offers no StatusNotifier watcher"
    wait_for 100 panel_bar || fail "Xfce's panel did not show"
    sleep 2 # its first drawing
    import -window root "$work/before.png"
}

tavlo_pid=
# Starts Tavlo: with "xembed" as $1 without a session bus, so that it
# falls back to the XEmbed tray.
start_tavlo() {
    if [ -n "$tavlo_pid" ]; then kill "$tavlo_pid" 2>/dev/null || true; wait "$tavlo_pid" 2>/dev/null || true; fi
    if [ "${1:-}" = xembed ]; then
        DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent QT_LOGGING_RULES="tavlo.shell.info=true" \
            "$tavlo" --simulate >"$work/tavlo.log" 2>&1 &
    else
        QT_LOGGING_RULES="tavlo.shell.info=true" "$tavlo" --simulate >"$work/tavlo.log" 2>&1 &
    fi
    tavlo_pid=$!
    pids+=($tavlo_pid)
}

# The icon is drawn by the panel: it is what changed on the screen.
icon_box() {
    import -window root "$work/after.png"
    convert "$work/before.png" "$work/after.png" -compose difference -composite -crop 1280x27+0+0 \
        -threshold 20% -format '%@' info: 2>/dev/null
}
has_icon() {
    box=$(icon_box)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -ge 8 ]
}
# Waits for the icon and checks that it can be seen on a $1 panel.
check_icon() {
    wait_for 150 has_icon || fail "no tray icon appeared in Xfce's panel ($2)"
    icon_w=${BASH_REMATCH[1]} icon_h=${BASH_REMATCH[2]} icon_x=${BASH_REMATCH[3]} icon_y=${BASH_REMATCH[4]}
    echo "$2: icon at ${icon_x},${icon_y} ${icon_w}x${icon_h}"
    # The XEmbed icon takes its colours a moment after it shows.
    sleep 1
    import -window root "$work/after.png"
    cp "$work/after.png" "$out/e2e-xfce-$(echo "$2" | tr ' ,' '--').png" 2>/dev/null || true
    icon_fits "$work/after.png" "${icon_w}x${icon_h}+${icon_x}+${icon_y}" "$1" \
        || fail "the icon can hardly be seen on Xfce's $1 panel ($2)"
}

panel_visible() { xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; }
panel_hidden() { ! panel_visible; }

# 1. Xfce's default light panel, no compositor, StatusNotifier.
start_xfce Adwaita off
start_tavlo
check_icon light "light panel, StatusNotifier"
[ -z "$(icon_at)" ] || fail "Tavlo made an XEmbed icon besides its StatusNotifierItem"
cx=$((icon_x + icon_w / 2)); cy=$((icon_y + icon_h / 2))

# One click opens the panel under the icon, below Xfce's panel: square and
# filling its window, as no compositor runs.
xdotool mousemove $cx $cy click 1
wait_for 50 panel_visible || fail "a click on the icon did not open the panel"
panel_window
echo "panel at $X,$Y ${WIDTH}x${HEIGHT}"
import -window root "$out/e2e-xfce-open.png" 2>/dev/null || true
[ "$FLOATING" = 0 ] || fail "the panel floats without a compositor"
[ "$X" -le "$cx" ] && [ "$cx" -le $((X + WIDTH)) ] || fail "panel at x=$X is not under the icon at $cx"
[ "$Y" -ge 28 ] && [ "$Y" -le 40 ] || fail "panel top $Y is not right below the bar"

# A click outside closes it.
sleep 0.4
xdotool mousemove 200 600 click 1
wait_for 30 panel_hidden || fail "a click outside did not close the panel"

# The icon's menu: its first entry opens the panel, its second quits.
menu_entry() {
    xdotool mousemove $cx $cy click 3
    sleep 1
    import -window root "$out/e2e-xfce-menu.png" 2>/dev/null || true
    for ((i = 0; i < $1; i++)); do xdotool key Down; done
    xdotool key Return
}
menu_entry 1
wait_for 50 panel_visible || fail "Open Tavlo did not open the panel"
sleep 0.4
xdotool key Escape
wait_for 30 panel_hidden || fail "Escape did not close the panel"
sleep 0.4
# Quit with two speakers playing at once: the sync must stop first.
start_sync
menu_entry 2
quit_stopped_sync $tavlo_pid
tavlo_pid=

# 2. The icon on a dark panel, and as the XEmbed tray's pixmaps, which
#    follow the colours the tray tells.
start_xfce Adwaita:dark off
start_tavlo
check_icon dark "dark panel, StatusNotifier"
start_xfce Adwaita:dark off
start_tavlo xembed
check_icon dark "dark panel, XEmbed"
start_xfce Adwaita off
start_tavlo xembed
check_icon light "light panel, XEmbed"

# 3. With xfwm4's compositor the panel floats: a few pixels below the bar,
#    its corners rounded and a shadow beneath it.
start_xfce Adwaita on
start_tavlo
check_icon light "light panel, composited"
# A grey window where the panel opens (the desktop itself is black), for
# the shadow to show on.
xterm -bg '#8899aa' -geometry 120x50+600+60 -e sleep 600 >/dev/null 2>&1 &
pids+=($!)
wait_for 100 xdotool search --onlyvisible --class xterm >/dev/null || fail "xterm did not start"
sleep 1
import -window root "$work/before.png"
cx=$((icon_x + icon_w / 2)); cy=$((icon_y + icon_h / 2))
xdotool mousemove $cx $cy click 1
wait_for 50 panel_visible || fail "a click on the icon did not open the panel (composited)"
sleep 0.5
panel_window
echo "composited: panel at $X,$Y ${WIDTH}x${HEIGHT}"
import -window root "$work/open.png"
cp "$work/open.png" "$out/e2e-xfce-composited-open.png" 2>/dev/null || true
[ "$FLOATING" = 1 ] || fail "the panel does not float over xfwm4's compositor"
[ "$WIDTH" -eq 340 ] && [ "$HEIGHT" -eq 480 ] || fail "the floating panel is ${WIDTH}x${HEIGHT}, not 340x480"
[ "$Y" -ge 32 ] && [ "$Y" -le 38 ] || fail "the floating panel's top $Y is not a few pixels below the bar (28)"
corner_rounded || fail "the panel's corner is square: grey $corner where the desktop is $desk"
read -r shaded _ <<<"$(grey_range "$work/open.png" "1x1+$((X + WIDTH / 2))+$((Y + HEIGHT + 3))")"
read -r bare _ <<<"$(grey_range "$work/before.png" "1x1+$((X + WIDTH / 2))+$((Y + HEIGHT + 3))")"
echo "below the panel: grey $shaded, without it $bare"
[ "$shaded" -lt "$bare" ] || fail "no shadow below the panel: grey $shaded, without the panel $bare"
sleep 0.4
xdotool mousemove 200 600 click 1
wait_for 30 panel_hidden || fail "a click outside did not close the floating panel"

echo "1 passed, 0 failed"
