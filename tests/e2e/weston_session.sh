#!/usr/bin/env bash
# Tavlo in a Wayland session: Weston's headless compositor with XWayland,
# WAYLAND_DISPLAY and DISPLAY both set. Tavlo runs through XWayland and shows
# its panel (captured by window id: XWayland has no root picture to take);
# the ring light is composited and above the other X windows; the camera
# check and the keyboard lock report what they can't do; software dimming
# lays a black sheet over the display; the backlight and DDC/CI are found
# from the kernel's DRM connectors, not from XWayland. Pointer input
# through XWayland is not used: XTEST pointer events end the headless
# session's XWayland, so clicks are left to the offscreen and unit tests.
set -euo pipefail

tavlo=$1
driver=$2
out=${3:-.}
i2cemu=${4:-}
source "$(dirname "$0")/lib.sh"
start_weston

# 1. Tavlo runs through X and shows its panel. Qt left to itself would try
# its Wayland plugin first and say so.
"$tavlo" --simulate >"$work/tavlo.log" 2>&1 &
tavlo_pid=$!
pids+=($tavlo_pid)
wait_for 150 panel_window || fail "the panel did not show on XWayland"
[ "$WIDTH" -eq 340 ] && [ "$HEIGHT" -eq 480 ] || fail "panel is ${WIDTH}x${HEIGHT}, not 340x480"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 800 ] \
    || fail "the panel at ${X},${Y} leaves the 1280x800 screen"
sleep 1
import -window "$win" "$work/panel.png" || fail "the panel window could not be captured"
cp "$work/panel.png" "$out/e2e-weston-panel.png" 2>/dev/null || true
colours=$(convert "$work/panel.png" -format %k info:)
spread=$(convert "$work/panel.png" -format "%[fx:int(1000*standard_deviation)]" info:)
[ "$colours" -ge 50 ] && [ "$spread" -ge 50 ] || fail "the panel looks blank ($colours colours, spread $spread)"
kill -0 $tavlo_pid || fail "Tavlo ended"
grep -q 'platform plugin "wayland"' "$work/tavlo.log" && fail "Qt was not told to use X before it started"
kill $tavlo_pid
wait $tavlo_pid 2>/dev/null || true

# 2. The ring light: composited by Weston, over the whole screen, above
# every other X window and left alone by the window manager.
start_key_sink 60x8+20+20
QT_QPA_PLATFORM=xcb "$driver" ringlight >"$work/desk.log" 2>&1 &
pids+=($!)
wait_for 100 grep -q "^ring light shown, compositing: yes$" "$work/desk.log" \
    || fail "the ring light did not come on composited: $(cat "$work/desk.log")"
ring_shown() { xdotool search --onlyvisible --name '^Ring Light$' >/dev/null 2>&1; }
wait_for 50 ring_shown || fail "no ring light window"
ring=$(xdotool search --onlyvisible --name '^Ring Light$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$ring")"
[ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 800 ] && [ "$X" -eq 0 ] && [ "$Y" -eq 0 ] \
    || fail "the ring light covers ${WIDTH}x${HEIGHT}+$X+$Y, not the screen"
xwininfo -id "$ring" -all | grep -q "Override Redirect State: yes" || fail "the ring light is managed by the window manager"
# xwininfo lists the root's children from the top down.
top=$(xwininfo -root -children | awk '/^     0x/ { print $1; exit }')
[ $((top)) -eq $((ring)) ] || fail "the ring light is not the topmost window ($top is)"
sleep 0.5
import -window "$ring" "$work/ring.png" || fail "the ring light could not be captured"
cp "$work/ring.png" "$out/e2e-weston-ring-light.png" 2>/dev/null || true
pixel() { convert "$work/ring.png" -format "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }
[ "$(pixel 26 400)" = "255,255,255" ] || fail "the band is not white at 26,400: $(pixel 26 400)"
[ "$(pixel 640 400)" = "0,0,0" ] || fail "the middle of the ring light is painted: $(pixel 640 400)"
# The capture drops alpha; the window's 32-bit visual is what lets the
# compositor show the screen through the clear middle.
xwininfo -id "$ring" | grep -q "Depth: 32" || fail "the ring light has no alpha channel"

# 3. The camera check without a camera: the alert, no window.
if ! compgen -G "/dev/video*" >/dev/null; then
    QT_QPA_PLATFORM=xcb "$driver" camera >"$work/camera.log" 2>&1 &
    pids+=($!)
    wait_for 100 grep -qx "alert: No camera found. | Connect a camera and try again." "$work/camera.log" \
        || fail "no \"No camera found.\" alert: $(cat "$work/camera.log")"
    alert_shown() { xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; }
    wait_for 50 alert_shown || fail "the camera alert did not show"
    xdotool search --onlyvisible --name '^Camera Check$' >/dev/null 2>&1 && fail "a camera window opened"
fi

# 4. The keyboard lock takes the input devices here, not XWayland's keyboard.
# Without any keyboard under /dev/input, it says that instead of locking.
if ! compgen -G "/dev/input/event*" >/dev/null; then
    QT_QPA_PLATFORM=xcb "$driver" access lock >"$work/lock.log" 2>&1 &
    pids+=($!)
    wait_for 100 grep -q "^alert: Couldn't lock the keyboard. | Tavlo found no keyboard under /dev/input" \
        "$work/lock.log" || fail "no evdev tap-failure alert: $(cat "$work/lock.log")"
    grep -qx "accessibility: not granted" "$work/lock.log" || fail "the Accessibility row does not report the evdev test"
    grep -qx locked "$work/lock.log" && fail "locked without a keyboard grab"
fi

# 5. Software dimming: gamma ramps of XWayland reach no screen, so the
# display gets a black sheet, 70% opaque for 30%, over that display alone.
QT_QPA_PLATFORM=xcb "$driver" dim >"$work/dim.log" 2>&1 &
pids+=($!)
wait_for 100 grep -qx dimmed "$work/dim.log" || fail "nothing was dimmed: $(cat "$work/dim.log")"
grep -q "^display .* Software$" "$work/dim.log" || fail "no display dimmed in software: $(cat "$work/dim.log")"
sheet_shown() { xdotool search --onlyvisible --name '^Tavlo Dimming$' >/dev/null 2>&1; }
wait_for 50 sheet_shown || fail "no dimming sheet"
sheet=$(xdotool search --onlyvisible --name '^Tavlo Dimming$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$sheet")"
[ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 800 ] && [ "$X" -eq 0 ] && [ "$Y" -eq 0 ] \
    || fail "the sheet covers ${WIDTH}x${HEIGHT}+$X+$Y, not the display"
xwininfo -id "$sheet" | grep -q "Depth: 32" || fail "the sheet has no alpha channel"
xwininfo -id "$sheet" -all | grep -q "Override Redirect State: yes" || fail "the sheet is managed by the window manager"
top=$(xwininfo -root -children | awk '/^     0x/ { print $1; exit }')
[ $((top)) -eq $((sheet)) ] || fail "the sheet is not the topmost window ($top is)"
import -window "$sheet" "$work/sheet.png" || fail "the sheet could not be captured"
[ "$(convert "$work/sheet.png" -format "%[fx:int(255*maxima)]" info:)" = 0 ] || fail "the sheet is not black"

# 6. A laptop's displays under XWayland, whose one output names no connector:
# the kernel's connectors give the panel its backlight and the HDMI monitor
# its DDC/CI. The output (1280x800) is the panel, the one connector offering
# that mode: one row, not a software row beside the panel's. The laptop's
# sysfs is bound over /sys in a private mount namespace; the simulated
# monitor answers on /dev/i2c-5 (preloaded).
fixture=$(cd "$(dirname "$0")/../fixtures/drm/laptop" && pwd)
cp -a "$fixture" "$work/laptop"
if [ -z "$i2cemu" ]; then
    fail "no DDC/CI monitor emulation given"
elif ! unshare -m true 2>/dev/null; then
    echo "SKIP (DRM connectors): no private mount namespace for this user" >&2
else
    backlight="$work/laptop/sys/devices/pci0000:00/0000:00:02.0/drm/card0/card0-eDP-1/intel_backlight/brightness"
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus" QT_QPA_PLATFORM=xcb \
    TAVLO_I2C_EMU_BUS=5 TAVLO_I2C_EMU_LEVEL=37 TAVLO_I2C_EMU_LOG="$work/monitor.log" \
        unshare -m bash -c 'mount --make-rprivate / && mount --bind "$1/sys" /sys && LD_PRELOAD="$2" exec "$3" screens' \
        _ "$work/laptop" "$i2cemu" "$driver" >"$work/screens.log" 2>&1 &
    pids+=($!)
    wait_for 150 grep -qx set "$work/screens.log" || fail "the displays were not set: $(cat "$work/screens.log")"
    grep -qx "row BOE 0x0A1B | System | 50%" "$work/screens.log" \
        || fail "no built-in row on its backlight: $(cat "$work/screens.log")"
    grep -qx "row LG HDR 4K | DDC | 37%" "$work/screens.log" \
        || fail "no DDC/CI row with the monitor's level: $(cat "$work/screens.log")"
    grep -q "^row .* | Software | " "$work/screens.log" \
        && fail "XWayland's output was not joined to the panel: $(cat "$work/screens.log")"
    [ "$(grep -c '^row ' "$work/screens.log")" -eq 2 ] || fail "rows beyond the two displays: $(cat "$work/screens.log")"
    grep -qx "set 60" "$work/monitor.log" || fail "the monitor did not get 60: $(cat "$work/monitor.log" 2>/dev/null)"
    [ "$(cat "$backlight")" = 4800 ] || fail "the backlight holds $(cat "$backlight"), not 4800 of 19200"
fi

echo "1 passed, 0 failed"
