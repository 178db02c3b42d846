#!/usr/bin/env bash
# `cpack -G DEB`: the package holds the installed layout under /usr, its
# control file declares the shared libraries found by dpkg-shlibdeps and the
# run-time packages loaded by name, and its program runs once unpacked.
set -euo pipefail

build=$1
source "$(dirname "$0")/../e2e/lib.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps fakeroot; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

(cd "$work" && cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }
deb=$(ls "$work"/out/tavlo_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { cat "$work/cpack.log" >&2; fail "no tavlo_*.deb"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavlo ] || fail "Package is $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"

# Depends, one package name a line.
field Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//; s/ *|.*//' | sort -u >"$work/depends"
need=(
    # found by dpkg-shlibdeps in the program and the camera module
    libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6quick6 libqt6qml6 libqt6dbus6
    libpulse0 libxcb1 libxcb-randr0 libxcb-xinput0 libqt6multimedia6
    # loaded by name at run time
    qml6-module-qtquick qml6-module-qtquick-layouts qml6-module-qtqml-workerscript
    fonts-material-design-icons-iconfont fonts-lato libtesseract5 tesseract-ocr-eng
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good qt6-image-formats-plugins
)
for p in "${need[@]}"; do
    grep -qx "$p" "$work/depends" || fail "Depends lacks $p: $(field Depends)"
done
# scripts/deps.sh installs what the program needs at run time, so every
# dependency must be installed here: a misspelt or made-up name is not.
while read -r p; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
        || fail "Depends names $p, which is not installed here"
done <"$work/depends"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
for f in /usr/bin/tavlo /usr/share/applications/tavlo.desktop /usr/share/icons/hicolor/scalable/apps/tavlo.svg \
    /usr/share/man/man1/tavlo.1 /usr/share/bash-completion/completions/tavlo; do
    grep -qx "$f" "$work/contents" || fail "the package lacks $f"
done
grep -q '^/usr/lib/.*tavlo/tavlo-camera.so$' "$work/contents" || fail "the package lacks the camera module"
grep -q '^/usr/lib/.*tavlo/tavlo-pulse.so$' "$work/contents" || fail "the package lacks the sound module"
grep -q '^/usr/lib/.*tavlo/tavlo-decode$' "$work/contents" || fail "the package lacks the picture decoder"

# DDC/CI after installing: the udev rule and the module entry, as in the
# source tree; the scripts that apply them now, which go on where there is no
# udev to tell (here, a container) and leave nothing behind.
grep -qx /usr/lib/udev/rules.d/60-tavlo-i2c.rules "$work/contents" || fail "the package lacks the udev rule"
grep -qx /usr/lib/modules-load.d/tavlo.conf "$work/contents" || fail "the package lacks the modules-load entry"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/udev/rules.d/60-tavlo-i2c.rules \
    | cmp -s - "$(dirname "$0")/../../data/60-tavlo-i2c.rules" || fail "the packaged udev rule differs from data/"
[ "$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/modules-load.d/tavlo.conf | grep -v '^#')" = i2c-dev ] \
    || fail "the modules-load entry does not load i2c-dev alone"
mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
    [ -x "$work/control/$script" ] || fail "the package has no $script"
done
grep -q 'modprobe i2c-dev' "$work/control/postinst" || fail "postinst does not load i2c-dev"
grep -q 'udevadm trigger --subsystem-match=i2c-dev' "$work/control/postinst" || fail "postinst does not apply the rule"
sh "$work/control/postinst" configure || fail "postinst configure failed"
sh "$work/control/postrm" remove || fail "postrm remove failed"
sh "$work/control/postrm" purge || fail "postrm purge failed"

# The changelog is NEWS.md's, and the package's version is its newest.
news_version=$(sed -n 's/^## \([0-9]*\.[0-9]*\.[0-9]*\) .*/\1/p' "$(dirname "$0")/../../NEWS.md" | head -n1)
[ "$(field Version)" = "$news_version" ] || fail "the package is version $(field Version), NEWS.md's newest is $news_version"
grep -qx /usr/share/doc/tavlo/changelog.gz "$work/contents" || fail "the package has no changelog"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/tavlo/changelog.gz | gunzip >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$news_version" ] \
    || fail "the changelog's newest entry is not $news_version: $(head -n1 "$work/changelog")"
[ "$(dpkg-parsechangelog -l "$work/changelog" --format rfc822 --all | grep -c '^Version:')" -eq "$(grep -c '^## [0-9]' "$(dirname "$0")/../../NEWS.md")" ] \
    || fail "the changelog does not have an entry for every version in NEWS.md"

# Unpacked into a scratch root, the program runs and is stripped.
dpkg -x "$deb" "$work/root"
file -b "$work/root/usr/bin/tavlo" | grep -q 'stripped' && ! file -b "$work/root/usr/bin/tavlo" | grep -q 'not stripped' \
    || fail "the packaged program is not stripped"
"$work/root/usr/bin/tavlo" --help | grep -q -- '--simulate' || fail "the unpacked program does not run"
[ "$("$work/root/usr/bin/tavlo" --version)" = "tavlo $news_version" ] || fail "tavlo --version says $("$work/root/usr/bin/tavlo" --version), not $news_version"

echo "1 passed, 0 failed"
