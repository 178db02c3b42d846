#!/usr/bin/env bash
# Tavlo's floating windows under a real window manager (openbox) on Xvfb:
# the keyboard lock's unlock panel is on every desktop, above the other
# windows, without a title bar and its buttons, and shown again on every
# lock even when something minimised it; the ring
# light's band lies beneath the open panel, so that the panel's own controls
# stay in sight, and over everything once the panel closes.
set -euo pipefail

driver=$1
source "$(dirname "$0")/lib.sh"
command -v openbox >/dev/null || { echo "SKIP: openbox is not installed"; exit 77; }

start_xvfb
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 100 wm_running || fail "openbox did not start"

mkfifo "$work/commands"
"$driver" commands <"$work/commands" >"$work/tavlo.log" 2>&1 &
pids+=($!)
exec 5>"$work/commands"
# Sends one command and waits until the driver has carried it out.
done_count() { grep -cx "done $1" "$work/tavlo.log" || true; }
done_more() { [ "$(done_count "$1")" -gt "$2" ]; }
send() {
    local before
    before=$(done_count "$1")
    echo "$1" >&5
    wait_for 100 done_more "$1" "$before" || fail "the driver did not do '$1'"
}

# 1. The unlock panel, on two locks in a row.
lock_panel() { xdotool search --onlyvisible --name '^Keyboard Lock$' 2>/dev/null | head -n1; }
lock_panel_shown() { [ -n "$(lock_panel)" ]; }
lock_panel_gone() { [ -z "$(lock_panel)" ]; }
check_unlock_panel() {
    wait_for 50 lock_panel_shown || fail "no floating unlock panel ($1)"
    local panel state
    panel=$(lock_panel)
    sticky() { xprop -id "$panel" _NET_WM_STATE | grep -q _NET_WM_STATE_STICKY; }
    # Openbox keeps a window on every desktop without this state.
    if xprop -root _NET_SUPPORTED | grep -q _NET_WM_STATE_STICKY; then
        wait_for 30 sticky \
            || fail "the unlock panel is not sticky ($1): $(xprop -id "$panel" _NET_WM_STATE)"
    fi
    state=$(xprop -id "$panel" _NET_WM_STATE)
    [[ $state == *_NET_WM_STATE_ABOVE* ]] || fail "the unlock panel is not kept above ($1): $state"
    [[ $state != *_NET_WM_STATE_HIDDEN* ]] || fail "the unlock panel is minimised ($1): $state"
    xprop -id "$panel" _NET_WM_DESKTOP | grep -q '= 4294967295$' \
        || fail "the unlock panel is not on all desktops ($1): $(xprop -id "$panel" _NET_WM_DESKTOP)"
    # Moving only, drawn with a border and no title bar: no button to close,
    # minimise or maximise it, no edge to resize it by.
    xprop -id "$panel" _MOTIF_WM_HINTS | grep -q '= 0x3, 0x4, 0x2, 0x0, 0x0$' \
        || fail "wrong Motif hints ($1): $(xprop -id "$panel" _MOTIF_WM_HINTS)"
    local extents top actions
    extents=$(xprop -id "$panel" _NET_FRAME_EXTENTS)
    top=$(echo "$extents" | awk -F'[=,]' '{ print $4 + 0 }')
    [ "$top" -le 4 ] || fail "the unlock panel has a title bar ($1): $extents"
    actions=$(xprop -id "$panel" _NET_WM_ALLOWED_ACTIONS)
    for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE SHADE; do
        [[ $actions != *_NET_WM_ACTION_$action,* && $actions != *_NET_WM_ACTION_$action ]] \
            || fail "the unlock panel offers $action ($1): $actions"
    done
    # It stays in sight on another desktop.
    xdotool set_desktop 1
    sleep 0.3
    [ "$(xdotool get_desktop)" = 1 ] || fail "could not switch desktops"
    lock_panel_shown || fail "the unlock panel is not on the second desktop ($1)"
    xdotool set_desktop 0
}
send lock
grep -qx locked "$work/tavlo.log" || fail "the keyboard did not lock"
check_unlock_panel "first lock"
# Minimised (no user can, but a program may ask), it comes back at the next lock.
xdotool windowminimize "$(lock_panel)"
wait_for 30 lock_panel_gone || fail "the window manager did not minimise the unlock panel"
send unlock
send lock
check_unlock_panel "second lock"
send unlock
wait_for 30 lock_panel_gone || fail "the unlock panel stayed after unlocking"

# 2. The ring light and the panel, in either order. The panel hangs in the
# top right corner, over the band's right and top edges.
pixel() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" -format "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]" -crop "1x1+$1+$2" info:
}
pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }
panel_color="31,31,33"
panel_shown() { xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; }
send panel
wait_for 50 panel_shown || fail "the panel did not open"
sleep 0.5
send ring
wait_for 30 pixel_is 1254 300 "$panel_color" \
    || fail "the band covers the open panel at 1254,300: $(pixel 1254 300)"
[ "$(pixel 1000 36)" = "$panel_color" ] || fail "the band covers the open panel at 1000,36: $(pixel 1000 36)"
[ "$(pixel 26 400)" = "255,255,255" ] || fail "the band is not lit beside the panel: $(pixel 26 400)"
cp "$work/screen.png" "${TAVLO_TEST_OUTPUT:-.}/e2e-ring-under-panel.png" || true

send nopanel
wait_for 30 pixel_is 1254 300 "255,255,255" || fail "the band is not lit once the panel closed: $(pixel 1254 300)"
send panel
wait_for 30 pixel_is 1254 300 "$panel_color" \
    || fail "the panel opened under the ring light: $(pixel 1254 300)"

echo "1 passed, 0 failed"
