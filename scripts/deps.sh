#!/usr/bin/env bash
# Installs the Debian packages Tavlo needs (Debian 12; as root or through sudo).
#
#   scripts/deps.sh           what building and running Tavlo need
#   scripts/deps.sh --tests   that, and what the tests, fuzzing and benchmarks
#                             need: the desktops they run in, test servers,
#                             clang, X tools
#
# Does nothing when they are all present already.
set -euo pipefail

tests=false
case "${1:-}" in
    "") ;;
    --tests) tests=true ;;
    *) echo "usage: scripts/deps.sh [--tests]" >&2; exit 2 ;;
esac

# Building: the compiler, Qt and the libraries the programs link.
packages=(
    cmake g++ make ninja-build pkg-config lld
    qt6-base-dev qt6-declarative-dev qt6-multimedia-dev libgl-dev
    libxcb1-dev libxcb-randr0-dev libxcb-screensaver0-dev libxcb-icccm4-dev
    libxcb-xinput-dev libxcb-shape0-dev
    libpulse-dev libglib2.0-dev libtesseract-dev libjpeg62-turbo-dev libseccomp-dev
)
# Running: what is loaded by name (QML modules, fonts, the camera's and the
# pictures' plugins, the English text model) and the session bus.
packages+=(
    qml6-module-qtquick qml6-module-qtquick-layouts qml6-module-qtqml-workerscript
    fonts-material-design-icons-iconfont fonts-lato
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    tesseract-ocr-eng qt6-image-formats-plugins
    dbus
)
optional=()

if $tests; then
    packages+=(
        # X, Wayland and the three desktops the end-to-end tests run in
        xvfb xserver-xorg-core xserver-xorg-video-dummy openbox weston xwayland
        trayer xdotool x11-utils x11-xserver-utils xterm xclip
        xfce4-panel xfwm4
        gnome-shell gnome-shell-extension-appindicator gnome-screenshot
        kwin-wayland plasma-workspace plasma-desktop kded5 kactivitymanagerd qtwayland5
        plasma-wayland-protocols libwayland-dev
        at-spi2-core python3-gi gir1.2-atspi-2.0
        # sound servers the sound tests start
        pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber
        # the installed layout and the Debian package
        desktop-file-utils dpkg-dev fakeroot file libgdk-pixbuf2.0-bin librsvg2-common
        libglib2.0-bin man-db
        # pictures and text for the pocket's tests, fuzzing with clang
        imagemagick libjpeg-turbo-progs tesseract-ocr fonts-dejavu-core
        clang libclang-rt-14-dev
        hyperfine
    )
    # Only the benchmarks use these; a machine whose archive lacks one goes on
    # without it.
    optional+=(ddcutil)
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
missing_optional=()
for p in "${optional[@]}"; do
    installed "$p" || missing_optional+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
for p in "${missing_optional[@]}"; do
    if apt-cache show "$p" >/dev/null 2>&1; then
        missing+=("$p")
    else
        echo "deps.sh: skipping $p (benchmarks only), which this archive does not have" >&2
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
