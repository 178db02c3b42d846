#!/usr/bin/env bash
# Tavlo in KDE Plasma 5.27: kwin_wayland (virtual, with XWayland), kded's
# StatusNotifier watcher and plasmashell's panel. plasmashell runs on
# XWayland here, as Tavlo does, so that the test's clicks (XTEST) reach the
# panel the way a pointer would. One click on the icon opens the panel
# hung from it, a click outside closes it, the icon's menu holds Open Tavlo
# and Quit Tavlo, and Quit ends Tavlo through its termination hook.
set -euo pipefail
tavlo=$1
out=${2:-.}
source "$(dirname "$0")/lib.sh"
for tool in kwin_wayland plasmashell kded5 dbus-run-session gdbus xdotool xwininfo import convert; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
activity_manager=/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd
[ -x $activity_manager ] || { echo "SKIP: kactivitymanagerd is missing"; exit 77; }
[ -d /usr/share/plasma/shells/org.kde.plasma.desktop ] || { echo "SKIP: plasma-desktop is missing"; exit 77; }

private_home
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE
# The installed binary carries a file capability that a container may
# refuse to run; a copy carries none.
cp "$(command -v kwin_wayland)" "$work/kwin_wayland"

export tavlo out work activity_manager
session="$(cd "$(dirname "$0")" && pwd)/kde_tray_session.sh"
status=0
dbus-run-session -- "$work/kwin_wayland" --virtual --xwayland --width 1280 --height 800 --socket wayland-t \
    --exit-with-session "$session" >"$work/session.log" 2>&1 || status=$?
[ -f "$work/verdict" ] || { [ -z "${KEEP_LOGS:-}" ] || cp "$work"/*.log "$KEEP_LOGS"/; tail -n 20 "$work/session.log" >&2; fail "the KDE session ended without a verdict"; }
cat "$work/verdict" >&2
grep -q '^1 passed' "$work/verdict" || exit 1
exit 0
