#!/usr/bin/env bash
# The ring light on the real X11 backend under Xvfb, which has no
# compositor: the band is drawn over the screen's edges, the middle of the
# screen stays visible, and a click on the band reaches the window beneath.
set -euo pipefail

driver=$1
source "$(dirname "$0")/lib.sh"

start_xvfb
# A white window under the band's top edge and over the middle of the screen.
start_key_sink 200x60+0+0

"$driver" ringlight >"$work/tavlo.log" 2>&1 &
pids+=($!)
wait_for 100 grep -q "^ring light shown, compositing: no$" "$work/tavlo.log" || fail "the ring light did not come on"
ring_shown() { xdotool search --onlyvisible --name '^Ring Light$' >/dev/null 2>&1; }
wait_for 50 ring_shown || fail "no ring light window"
ring=$(xdotool search --onlyvisible --name '^Ring Light$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$ring")"
[ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 800 ] && [ "$X" -eq 0 ] && [ "$Y" -eq 0 ] \
    || fail "the ring light covers ${WIDTH}x${HEIGHT}+$X+$Y, not the screen"

sleep 0.5
import -window root "$work/ring.png"
cp "$work/ring.png" "${TAVLO_TEST_OUTPUT:-.}/e2e-ring-light.png" || true
pixel() { convert "$work/ring.png" -format "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }
[ "$(pixel 26 400)" = "255,255,255" ] || fail "the band is not white at 26,400: $(pixel 26 400)"
[ "$(pixel 640 26)" = "255,255,255" ] || fail "the band is not white at 640,26: $(pixel 640 26)"
# Without a compositor the see-through middle would be black; the xterm's
# white must show there instead.
[ "$(pixel 640 400)" = "255,255,255" ] || fail "the middle of the screen is covered: $(pixel 640 400)"
[ "$(pixel 300 60)" = "255,255,255" ] || fail "the screen inside the band is covered: $(pixel 300 60)"

# A middle click on the band pastes into the xterm beneath it.
printf through | xclip -selection primary
xdotool mousemove 300 26 click 2
wait_for 50 typed_is through || fail "a click on the band did not reach the window beneath (got '$(cat "$typed")')"

echo "1 passed, 0 failed"
