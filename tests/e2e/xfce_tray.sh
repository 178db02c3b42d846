#!/usr/bin/env bash
# Tavlo in Xfce's own panel (4.18, X11): with a session bus the panel's tray
# speaks StatusNotifier. One click on the icon opens the panel under it, a
# click outside closes it, the icon's menu holds Open Tavlo and Quit Tavlo,
# and Quit ends Tavlo through its termination hook.
set -euo pipefail

tavlo=$1
out=${2:-.}
source "$(dirname "$0")/lib.sh"
for tool in xfce4-panel xfwm4 xdotool dbus-daemon import convert; do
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
xfwm4 --compositor=off >"$work/xfwm4.log" 2>&1 &
pids+=($!)
xfce4-panel >"$work/panel.log" 2>&1 &
pids+=($!)
watcher_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q 'boolean true'
}
wait_for 200 watcher_up || fail "Xfce's panel offers no StatusNotifier watcher"
panel_bar() { xdotool search --onlyvisible --class xfce4-panel >/dev/null 2>&1; }
wait_for 100 panel_bar || fail "Xfce's panel did not show"
sleep 2 # its first drawing
import -window root "$work/before.png"

QT_LOGGING_RULES="tavlo.shell.info=true" "$tavlo" --simulate >"$work/tavlo.log" 2>&1 &
tavlo_pid=$!
pids+=($tavlo_pid)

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
wait_for 150 has_icon || fail "no tray icon appeared in Xfce's panel"
icon_w=${BASH_REMATCH[1]} icon_h=${BASH_REMATCH[2]} icon_x=${BASH_REMATCH[3]} icon_y=${BASH_REMATCH[4]}
echo "icon at ${icon_x},${icon_y} ${icon_w}x${icon_h}"
[ -z "$(icon_at)" ] || fail "Tavlo made an XEmbed icon besides its StatusNotifierItem"
cx=$((icon_x + icon_w / 2)); cy=$((icon_y + icon_h / 2))

panel_visible() { xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; }
panel_hidden() { ! panel_visible; }

# 1. One click opens the panel under the icon, below Xfce's panel.
xdotool mousemove $cx $cy click 1
wait_for 50 panel_visible || fail "a click on the icon did not open the panel"
panel_window
echo "panel at $X,$Y ${WIDTH}x${HEIGHT}"
import -window root "$out/e2e-xfce-open.png" 2>/dev/null || true
[ "$X" -le "$cx" ] && [ "$cx" -le $((X + WIDTH)) ] || fail "panel at x=$X is not under the icon at $cx"
[ "$Y" -ge 28 ] && [ "$Y" -le 40 ] || fail "panel top $Y is not right below the bar"

# 2. A click outside closes it.
sleep 0.4
xdotool mousemove 200 600 click 1
wait_for 30 panel_hidden || fail "a click outside did not close the panel"

# 3. The icon's menu: its first entry opens the panel, its second quits.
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

echo "1 passed, 0 failed"
