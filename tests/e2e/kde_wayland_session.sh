#!/usr/bin/env bash
# The part of kde_tray.sh that runs inside the second session, started by
# KWin: Plasma as users run it, plasmashell a Wayland client, driven with
# KWin's fake pointer and keyboard ($fakeinput) and seen through KWin's
# screenshots. Tavlo runs through XWayland.
set -uo pipefail
session_work=$work
source "$(dirname "$0")/lib.sh"
rmdir "$work"; work=$session_work
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT
exec 3>>"$work/verdict"
fail() {
    echo "FAIL (Plasma on Wayland): $*" >&3
    [ -f "$work/tavlo.log" ] && sed 's/^/  tavlo: /' "$work/tavlo.log" >&3
    exit 1
}
say() { echo "$*" >&3; }
screenshot() { "$(dirname "$0")/kwin_screenshot.py" "$1" 2>>"$work/screenshot.log"; }

QT_QPA_PLATFORM=wayland $activity_manager >"$work/kactivitymanagerd.log" 2>&1 &
pids+=($!)
QT_QPA_PLATFORM=wayland kded5 >"$work/kded.log" 2>&1 &
pids+=($!)
kded_up() { gdbus call --session -d org.kde.kded5 -o /kded -m org.kde.kded5.loadedModules >/dev/null 2>&1; }
wait_for 200 kded_up || fail "kded did not start"
gdbus call --session -d org.kde.kded5 -o /kded -m org.kde.kded5.loadModule statusnotifierwatcher >/dev/null \
    || fail "kded has no StatusNotifier watcher"
QT_QPA_PLATFORM=wayland plasmashell >"$work/plasmashell.log" 2>&1 &
pids+=($!)

# Plasma's bottom panel, as its scripting tells it.
bar_height() {
    gdbus call --session -d org.kde.plasmashell -o /PlasmaShell -m org.kde.PlasmaShell.evaluateScript \
        'print(panels().length ? panels()[0].location + " " + panels()[0].height : "")' 2>/dev/null \
        | sed -n "s/^('bottom \([0-9]*\).*/\1/p"
}
has_bar() { [ -n "$(bar_height)" ]; }
host_up() {
    gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered \
        2>/dev/null | grep -q true
}
wait_for 400 has_bar || fail "Plasma's panel did not show"
wait_for 300 host_up || fail "plasmashell's tray did not register as a host"
bar_y=$((800 - $(bar_height)))
say "Plasma's panel (Wayland) at y=$bar_y"
sleep 3 # its first drawing
screenshot "$work/before.png" || fail "KWin took no screenshot"

QT_LOGGING_RULES="tavlo.shell.info=true" "$tavlo" --simulate >"$work/tavlo.log" 2>&1 &
tavlo_pid=$!
pids+=($tavlo_pid)
# The icon: what the tray drew anew in the right half of the bar, left of
# its other items.
icon_box() {
    screenshot "$work/after.png" || return
    convert "$work/before.png" "$work/after.png" -compose difference -composite -crop "1280x$((800 - bar_y))+0+$bar_y" \
        +repage -threshold 20% -scale "1280x1!" -depth 8 txt:- 2>/dev/null \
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
fits=$(icon_fits "$work/after.png" "${icon_w}x$((800 - bar_y))+${icon_x}+${bar_y}" light) \
    || fail "the icon can hardly be seen on Plasma's light panel: $fits"
say "$fits"
cp "$work/after.png" "$out/e2e-kde-wayland-bar.png" 2>/dev/null || true
cx=$((icon_x + icon_w / 2)); cy=$((bar_y + (800 - bar_y) / 2))

fake() { "$fakeinput" "$@" || fail "the fake input failed: $*"; }
# A fresh fake device each time: it moves and clicks in one go, with time
# for plasmashell to see the pointer arrive (a press at once is lost).
click_at() { fake move $(($1 + 1)) "$2" pause 150 move "$1" "$2" pause 150 click "${3:-272}"; }
panel_visible() { xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; }
panel_hidden() { ! panel_visible; }
# Up to three clicks: one may come while the tray is still busy.
open_panel() {
    local try
    for try in 1 2 3; do
        click_at $cx $cy
        if wait_for 30 panel_visible; then return 0; fi
    done
    return 1
}
open_panel || fail "a click on the icon did not open the panel"
sleep 1
panel_window
say "panel at $X,$Y ${WIDTH}x${HEIGHT}"
screenshot "$work/open.png" || fail "KWin took no screenshot of the open panel"
cp "$work/open.png" "$out/e2e-kde-wayland-open.png" 2>/dev/null || true

# 1. Off the task manager and the window switcher: KWin says so of the
#    window, and the task manager on the left of the bar shows nothing new.
cat >"$work/tasks.js" <<'JS'
const clients = workspace.clientList();
for (let i = 0; i < clients.length; ++i) {
    if (clients[i].caption == "Tavlo")
        print("TAVLO-TASK skipTaskbar=" + clients[i].skipTaskbar + " skipPager=" + clients[i].skipPager
              + " skipSwitcher=" + clients[i].skipSwitcher);
}
JS
gdbus call --session -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.loadScript "$work/tasks.js" tavlotasks \
    >/dev/null || fail "KWin's scripting did not load the script"
gdbus call --session -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.start >/dev/null
task_told() { grep -a -q 'TAVLO-TASK' "$work/session.log"; }
wait_for 50 task_told || fail "KWin did not tell of the panel's window"
task=$(grep -a 'TAVLO-TASK' "$work/session.log" | tail -n1 | sed 's/.*TAVLO-TASK //')
say "KWin: $task"
[ "$task" = "skipTaskbar=true skipPager=true skipSwitcher=true" ] \
    || fail "the panel shows in the task manager, pager or window switcher: $task"
changed=$(convert "$work/before.png" "$work/open.png" -compose difference -composite \
    -crop "600x$((800 - bar_y))+0+$bar_y" +repage -threshold 20% -format '%[fx:int(1000*mean)]' info:)
[ "$changed" -eq 0 ] || fail "the task manager changed as the panel opened (${changed}‰ of its pixels)"

# 2. KWin composites: the panel floats a few pixels above the bar, its
#    corners rounded and a shadow beneath it.
[ "$FLOATING" = 1 ] || fail "the panel does not float"
[ $((Y + HEIGHT)) -le $((bar_y - 4)) ] && [ $((Y + HEIGHT)) -ge $((bar_y - 10)) ] \
    || fail "panel bottom $((Y + HEIGHT)) is not a few pixels above Plasma's panel at $bar_y"
corner_rounded || fail "the panel's corner is square: grey $corner where the desktop is $desk"
read -r shaded _ <<<"$(grey_range "$work/open.png" "1x1+$((X - 3))+$((Y + HEIGHT / 2))")"
read -r bare _ <<<"$(grey_range "$work/before.png" "1x1+$((X - 3))+$((Y + HEIGHT / 2))")"
say "beside the panel: grey $shaded, without it $bare"
[ "$shaded" -lt "$bare" ] || fail "no shadow beside the panel: grey $shaded, without the panel $bare"

# 3. The keyboard: Escape closes the panel (a new fake keyboard's first key
#    may be lost: a Shift first).
fake key 42
sleep 0.3
fake key 1
wait_for 30 panel_hidden || fail "Escape did not close the panel"
# 4. A click outside closes it.
sleep 0.5
open_panel || fail "a click on the icon did not open the panel again"
sleep 1 # in its first half second the panel takes the keyboard back
click_at 300 300
wait_for 30 panel_hidden || fail "a click outside did not close the panel"
say "1 passed, 0 failed"
