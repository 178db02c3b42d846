#!/usr/bin/env bash
# `cmake --install` into a scratch DESTDIR: the program, its modules,
# the desktop entry and the icon land where a desktop looks for them, and
# the entry passes desktop-file-validate.
set -euo pipefail

build=$1
source "$(dirname "$0")/../e2e/lib.sh"
for tool in desktop-file-validate gdk-pixbuf-thumbnailer convert; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }

root="$stage/usr"
[ -x "$root/bin/tavlo" ] || fail "no executable bin/tavlo"
file -b "$root/bin/tavlo" | grep -q '^ELF .*executable' || fail "bin/tavlo is no program: $(file -b "$root/bin/tavlo")"
module=$(find "$root/lib" -name tavlo-camera.so -path '*/tavlo/*' 2>/dev/null | head -n1)
[ -n "$module" ] || fail "no camera module under lib/.../tavlo/"
file -b "$module" | grep -q 'shared object' || fail "$module is no shared object"
sound="$(dirname "$module")/tavlo-pulse.so"
file -b "$sound" | grep -q 'shared object' || fail "no sound module next to the camera module"
decoder="$(dirname "$module")/tavlo-decode"
[ -x "$decoder" ] || fail "no picture decoder next to the camera module"
file -b "$decoder" | grep -q '^ELF .*executable' || fail "$decoder is no program: $(file -b "$decoder")"
tray="$(dirname "$module")/tavlo-tray"
[ -x "$tray" ] || fail "no tray program next to the camera module"
file -b "$tray" | grep -q '^ELF .*executable' || fail "$tray is no program: $(file -b "$tray")"
# The command line loads neither Qt Gui nor anything of the panel.
if ldd "$root/bin/tavlo" | grep -q -e libQt6Gui -e libQt6Quick; then
    fail "bin/tavlo loads the GUI: $(ldd "$root/bin/tavlo" | grep -o 'libQt6[A-Za-z]*' | tr '\n' ' ')"
fi
# Every library they load is the system's: the core is linked into the
# program, not a library of the build tree.
unresolved=$(ldd "$root/bin/tavlo" "$tray" "$module" "$decoder" | grep 'not found' || true)
[ -z "$unresolved" ] || fail "the installed programs need libraries that are not installed: $unresolved"

# The manual page and the bash completion, where man and bash-completion look.
man -l "$root/share/man/man1/tavlo.1" 2>/dev/null | grep -q '^TAVLO(1)' || fail "no manual page share/man/man1/tavlo.1 that renders"
grep -q 'complete .*-F _tavlo tavlo' "$root/share/bash-completion/completions/tavlo" 2>/dev/null \
    || fail "no bash completion in share/bash-completion/completions/tavlo"

# DDC/CI monitors after installing: where udev and systemd look under the prefix.
grep -q 'TAG+="uaccess"' "$root/lib/udev/rules.d/60-tavlo-i2c.rules" 2>/dev/null || fail "no udev rule in lib/udev/rules.d"
grep -qx i2c-dev "$root/lib/modules-load.d/tavlo.conf" 2>/dev/null || fail "no lib/modules-load.d/tavlo.conf loading i2c-dev"

entry="$root/share/applications/tavlo.desktop"
[ -f "$entry" ] || fail "no share/applications/tavlo.desktop"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Type)" = Application ] || fail "Type is not Application"
[ "$(value Name)" = Tavlo ] || fail "Name is not Tavlo"
[ -n "$(value Comment)" ] || fail "no Comment"
[ "$(value Exec)" = tavlo ] || fail "Exec is \"$(value Exec)\", not the program on the PATH"
[ "$(value Icon)" = tavlo ] || fail "Icon is not tavlo"
[ -n "$(value Categories)" ] || fail "no Categories"
[ "$(value StartupNotify)" = false ] || fail "StartupNotify is not false"

icon="$root/share/icons/hicolor/scalable/apps/tavlo.svg"
[ -f "$icon" ] || fail "no share/icons/hicolor/scalable/apps/tavlo.svg"
file -b "$icon" | grep -q 'SVG' || fail "the icon is no SVG: $(file -b "$icon")"
# The icon must draw: render it and look for the capsule's blue and red.
gdk-pixbuf-thumbnailer -s 128 "$icon" "$work/icon.png" || fail "the icon does not render"
[ "$(identify -format %wx%h "$work/icon.png")" = 128x128 ] || fail "the icon renders at $(identify -format %wx%h "$work/icon.png")"
pixel() { convert "$work/icon.png" -format "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)],%[fx:int(255*a)]" -crop "1x1+$1+$2" info:; }
IFS=, read -r r g b a <<<"$(pixel 34 60)"
[ "$b" -gt 200 ] && [ "$r" -lt 60 ] || fail "no blue at the capsule's left: $r,$g,$b"
IFS=, read -r r g b a <<<"$(pixel 94 70)"
[ "$r" -gt 200 ] && [ "$b" -lt 90 ] || fail "no red at the capsule's right: $r,$g,$b"
IFS=, read -r r g b a <<<"$(pixel 64 12)"
[ "$r" -lt 40 ] && [ "$a" -eq 255 ] || fail "the tile is not dark and opaque: $r,$g,$b,$a"
IFS=, read -r r g b a <<<"$(pixel 1 1)"
[ "$a" -lt 40 ] || fail "the tile's corner is not rounded: alpha $a"

# The tray icon by name: a symbolic SVG that desktops draw in their panel's
# text colour (GTK and GNOME Shell by its "-symbolic" name, KDE by its
# ColorScheme-Text class).
symbolic="$root/share/icons/hicolor/symbolic/apps/tavlo-symbolic.svg"
[ -f "$symbolic" ] || fail "no share/icons/hicolor/symbolic/apps/tavlo-symbolic.svg"
grep -q 'id="current-color-scheme"' "$symbolic" && grep -q 'class="ColorScheme-Text"' "$symbolic" \
    || fail "the symbolic icon has no ColorScheme-Text colour for KDE to replace"
gdk-pixbuf-thumbnailer -s 32 "$symbolic" "$work/symbolic.png" || fail "the symbolic icon does not render"
inked=$(convert "$work/symbolic.png" -alpha extract -threshold 50% -format "%[fx:int(100*mean)]" info:)
[ "$inked" -ge 10 ] || fail "the symbolic icon draws almost nothing ($inked% of its square)"

# Nothing else: no tests, benchmarks or static libraries.
unexpected=$(cd "$stage" && find . -type f | grep -v -e '^./usr/bin/tavlo$' -e '/tavlo/tavlo-camera.so$' -e '/tavlo/tavlo-pulse.so$' -e '/tavlo/tavlo-decode$' -e '/tavlo/tavlo-tray$' \
    -e '^./usr/share/applications/tavlo.desktop$' -e '^./usr/share/icons/hicolor/scalable/apps/tavlo.svg$' \
    -e '^./usr/share/icons/hicolor/symbolic/apps/tavlo-symbolic.svg$' \
    -e '^./usr/lib/udev/rules.d/60-tavlo-i2c.rules$' -e '^./usr/lib/modules-load.d/tavlo.conf$' \
    -e '^./usr/share/doc/tavlo/changelog.gz$' -e '^./usr/share/man/man1/tavlo.1$' \
    -e '^./usr/share/bash-completion/completions/tavlo$' || true)
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"

echo "1 passed, 0 failed"
