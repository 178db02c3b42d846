#!/usr/bin/env bash
# The part of kde_tray.sh that runs inside the session, started by KWin.
set -uo pipefail
session_work=$work
source "$(dirname "$0")/lib.sh"
rmdir "$work"; work=$session_work
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT
exec 3>>"$work/verdict"
fail() {
    echo "FAIL: $*" >&3
    [ -f "$work/tavlo.log" ] && sed 's/^/  tavlo: /' "$work/tavlo.log" >&3
    exit 1
}
say() { echo "$*" >&3; }

QT_QPA_PLATFORM=wayland $activity_manager >"$work/kactivitymanagerd.log" 2>&1 &
pids+=($!)
QT_QPA_PLATFORM=wayland kded5 >"$work/kded.log" 2>&1 &
pids+=($!)
kded_up() { gdbus call --session -d org.kde.kded5 -o /kded -m org.kde.kded5.loadedModules >/dev/null 2>&1; }
wait_for 200 kded_up || fail "kded did not start"
QT_QPA_PLATFORM=xcb plasmashell >"$work/plasmashell.log" 2>&1 &
pids+=($!)

bar_id() { xwininfo -root -tree | awk '/\("plasmashell" "plasmashell"\)/ && / 1280x[0-9][0-9]\+0\+0 / && !/Desktop/ { print $1; exit }'; }
host_up() {
    gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered \
        2>/dev/null | grep -q true
}
has_bar() { [ -n "$(bar_id)" ]; }
wait_for 400 has_bar || { xwininfo -root -tree | grep -v "has no name" >&3; fail "Plasma's panel did not show"; }
bar=$(bar_id)
read -r bar_y bar_h < <(xwininfo -id "$bar" | awk '/Absolute upper-left Y/ {y=$4} /Height/ {h=$2} END {print y, h}')
say "Plasma's panel at y=$bar_y, ${bar_h} high"
sleep 3 # its first drawing
import -window "$bar" "$work/before.png"

# Tavlo starts before the tray, as it may at login: without a host it
# shows its panel as a window. Then the watcher comes (a Plasma session
# loads it at login; kded alone loads it on request) and the tray with it.
QT_LOGGING_RULES="tavlo.shell.info=true" "$tavlo" --simulate >"$work/tavlo.log" 2>&1 &
tavlo_pid=$!
pids+=($tavlo_pid)
panel_visible() { xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; }
panel_hidden() { ! panel_visible; }
wait_for 100 panel_visible || fail "Tavlo without a tray did not show its panel as a window"
gdbus call --session -d org.kde.kded5 -o /kded -m org.kde.kded5.loadModule statusnotifierwatcher >/dev/null \
    || fail "kded has no StatusNotifier watcher"
wait_for 300 host_up || fail "plasmashell's tray did not register as a host"
# The icon is what the panel drew anew, left of the tray's other items
# (the tray grows to the left); the clock may change meanwhile. Columns
# that changed, in runs, in the right half (the task manager on the left
# may change too): the first run is the icon.
icon_box() {
    import -window "$bar" "$work/after.png"
    convert "$work/before.png" "$work/after.png" -compose difference -composite -threshold 20% \
        -scale "1280x1!" -depth 8 txt:- 2>/dev/null \
        | awk -F'[:,()]' 'NR > 1 && $1 + 0 >= 640 && $4 + 0 > 0 { x = $1 + 0; if (start == "" ) start = x; else if (x - last > 6) exit; last = x }
                          END { if (start != "") print last - start + 1, start }'
}
has_icon() {
    read -r icon_w icon_x <<<"$(icon_box)"
    [ -n "$icon_w" ] && [ "$icon_w" -ge 8 ] && [ "$icon_w" -le 48 ]
}
wait_for 200 has_icon || fail "no tray icon appeared in Plasma's panel (changed: $(icon_box))"
sleep 1
has_icon || fail "Plasma's panel kept changing (changed: $(icon_box))"
say "icon at x=${icon_x}, ${icon_w} wide"
cx=$((icon_x + icon_w / 2)); cy=$((bar_y + bar_h / 2))
# Breeze's panel is light, the icons on it dark: so is Tavlo's.
fits=$(icon_fits "$work/after.png" "${icon_w}x${bar_h}+${icon_x}+0" light) \
    || fail "the icon can hardly be seen on Plasma's light panel: $fits"
say "$fits"
cp "$work/after.png" "$out/e2e-kde-bar.png" 2>/dev/null || true

panel_place() {
    local win
    win=$(xdotool search --onlyvisible --name '^Tavlo$' | head -n1)
    eval "$(xwininfo -id "$win" \
        | awk '/Absolute upper-left X/ {print "X="$4} /Absolute upper-left Y/ {print "Y="$4} /Width/ {print "WIDTH="$2} /Height/ {print "HEIGHT="$2}')"
    shadow_margins "$win"
}
# 1. A click on the icon closes the window shown at start; the next opens
#    the panel hung from the icon, above Plasma's bottom panel.
xdotool mousemove $cx $cy click 1
wait_for 30 panel_hidden || fail "a click on the icon did not close the panel's window"
sleep 0.4
xdotool mousemove $cx $cy click 1
wait_for 50 panel_visible || fail "a click on the icon did not open the panel"
sleep 0.5
panel_place
say "panel at $X,$Y ${WIDTH}x${HEIGHT}"
import -window root "$out/e2e-kde-open.png" 2>/dev/null || true
[ "$X" -le "$cx" ] && [ "$cx" -le $((X + WIDTH)) ] || fail "panel at x=$X is not over the icon at $cx"
# KWin composites: the panel floats a few pixels above the bar.
[ "$FLOATING" = 1 ] || fail "the panel does not float over KWin"
[ $((Y + HEIGHT)) -le $((bar_y - 4)) ] && [ $((Y + HEIGHT)) -ge $((bar_y - 10)) ] \
    || fail "panel bottom $((Y + HEIGHT)) is not a few pixels above Plasma's panel at $bar_y"
# 2. A click outside, on the desktop, closes it.
sleep 0.4
xdotool mousemove 200 300 click 1
wait_for 30 panel_hidden || fail "a click outside did not close the panel"
# 3. The icon's menu: its first entry opens the panel, its second quits.
menu_entry() {
    xdotool mousemove $cx $cy click 3
    sleep 1.5
    for ((i = 0; i < $1; i++)); do xdotool key Down; sleep 0.1; done
    xdotool key Return
}
sleep 0.4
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
say "1 passed, 0 failed"
