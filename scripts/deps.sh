#!/usr/bin/env bash
# Installs the Debian packages Tavlo needs to build, run and test.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
    cmake g++ make ninja-build pkg-config lld
    qt6-base-dev qt6-declarative-dev libgl-dev libxcb1-dev libxcb-randr0-dev libpulse-dev
    libxcb-screensaver0-dev libxcb-icccm4-dev
    libxcb-xinput-dev libxcb-shape0-dev
    qml6-module-qtquick qml6-module-qtquick-layouts
    qml6-module-qtqml-workerscript
    qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    fonts-material-design-icons-iconfont fonts-lato
    xvfb trayer xdotool x11-utils x11-xserver-utils dbus
    xterm xclip imagemagick openbox
    xserver-xorg-core xserver-xorg-video-dummy
    pulseaudio pulseaudio-utils
    pipewire pipewire-pulse wireplumber
    weston xwayland
    desktop-file-utils dpkg-dev fakeroot file libgdk-pixbuf2.0-bin librsvg2-common
    libglib2.0-bin libglib2.0-dev
    clang libclang-rt-14-dev
    libtesseract-dev tesseract-ocr-eng tesseract-ocr qt6-image-formats-plugins
    libjpeg62-turbo-dev libjpeg-turbo-progs libseccomp-dev
    fonts-dejavu-core
    xfce4-panel xfwm4
    gnome-shell gnome-shell-extension-appindicator gnome-screenshot
    kwin-wayland plasma-workspace plasma-desktop kded5 kactivitymanagerd qtwayland5
    plasma-wayland-protocols libwayland-dev
    at-spi2-core python3-gi gir1.2-atspi-2.0
)

# Only the benchmarks use these; a machine whose archive lacks one goes on
# without it.
optional=(
    ddcutil
)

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
