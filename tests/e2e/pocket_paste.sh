#!/usr/bin/env bash
# Runs Tavlo on the real desktop backends under Xvfb: another program
# (xclip) puts a picture on the clipboard, Ctrl+V pastes it into the pocket,
# "Copy Text" puts its recognised text on the clipboard, and "Compress" turns
# it into a smaller JPEG in the private staging folder.
set -euo pipefail

tavlo=$1
out=${2:-.}
source "$(dirname "$0")/lib.sh"
for tool in xclip convert xdotool; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

start_xvfb
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
staging="$TMPDIR/TavloPocket-$(id -u)"

# A screenshot-like picture with two lines of text on a grainy background.
convert -size 1200x300 xc:white -attenuate 0.4 +noise Gaussian -font DejaVu-Sans -pointsize 56 -fill black \
    -annotate +40+120 'Tavlo reads this line' -annotate +40+220 'and the second one' "$work/shot.png"

# No tray host: the panel opens by itself as a small window.
"$tavlo" >"$work/tavlo.log" 2>&1 &
pids+=($!)
wait_for 100 panel_window || fail "the panel did not open"
[ -d "$staging" ] && [ "$(stat -c %a "$staging")" = 700 ] || fail "no private staging folder at $staging"

click_panel "$(tab_x 3)" $tab_y
sleep 0.5

xclip -selection clipboard -t image/png -i "$work/shot.png" &
pids+=($!)
wait_for 50 bash -c "xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q image/png" \
    || fail "xclip did not take the clipboard"

staged_png() { ls "$staging"/Pocket-*.png 2>/dev/null | head -n1; }
xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --window "$win" ctrl+v
has_png() { [ -n "$(staged_png)" ]; }
wait_for 100 has_png || fail "Ctrl+V did not stage the picture"
png=$(staged_png)
cmp -s <(convert "$png" rgba:-) <(convert "$work/shot.png" rgba:-) || fail "the staged picture is not the pasted one"

# The row's pills sit under the item's name, below the one-item drop zone.
sleep 0.5
panel_window
import -window root "$out/e2e-pocket-pasted.png" 2>/dev/null || true
click_panel 215 368
expected=$'Tavlo reads this line\nand the second one'
clipboard_text() { xclip -selection clipboard -t UTF8_STRING -o 2>/dev/null | tr -d "\\0"; }
has_text() { [ "$(clipboard_text)" = "$expected" ]; }
wait_for 300 has_text || fail "the recognised text is not on the clipboard: $(clipboard_text | head -c 200)"

click_panel 58 368
staged_jpeg() { ls "$staging"/Pocket-*.jpeg 2>/dev/null | head -n1; }
has_jpeg() { [ -n "$(staged_jpeg)" ]; }
wait_for 200 has_jpeg || fail "Compress made no JPEG in the staging folder"
jpeg=$(staged_jpeg)
wait_for 50 test ! -e "$png" || fail "the staged PNG was not replaced"
png_size=$(stat -c %s "$work/shot.png")
jpeg_size=$(stat -c %s "$jpeg")
[ "$jpeg_size" -lt "$png_size" ] || fail "the JPEG ($jpeg_size bytes) is not smaller than the PNG ($png_size bytes)"
[ "$(identify -format %m "$jpeg")" = JPEG ] || fail "$jpeg is no JPEG"
ls "$staging" | grep -v '^Pocket-' && fail "stray files in the staging folder"
sleep 0.3
import -window root "$out/e2e-pocket-compressed.png" 2>/dev/null || true

echo "1 passed, 0 failed"
