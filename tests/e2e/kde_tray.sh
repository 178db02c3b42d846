#!/usr/bin/env bash
# Tavlo in KDE Plasma 5.27: kwin_wayland (virtual, with XWayland), kded's
# StatusNotifier watcher and plasmashell's panel, in two sessions.
# First plasmashell runs on XWayland, as Tavlo does, so that the test's
# clicks (XTEST) reach the panel the way a pointer would: one click on the
# icon opens the panel hung from it, a click outside closes it, the icon's
# menu holds Open Tavlo and Quit Tavlo, and Quit ends Tavlo through its
# termination hook. Then plasmashell runs as a Wayland client, as users run
# it, driven through KWin's fake input ($3, a client of that protocol;
# skipped without it): the open panel is no task in Plasma's task manager
# or window switcher and takes Escape. In both the icon is dark on Breeze's
# light panel, and the panel floats a few pixels above the bar, rounded and
# with a shadow.
set -euo pipefail
tavlo=$1
out=${2:-.}
fakeinput=${3:-}
source "$(dirname "$0")/lib.sh"
for tool in kwin_wayland plasmashell kded5 dbus-run-session gdbus xdotool xwininfo xprop import convert; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
activity_manager=/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd
[ -x $activity_manager ] || { echo "SKIP: kactivitymanagerd is missing"; exit 77; }
[ -d /usr/share/plasma/shells/org.kde.plasma.desktop ] || { echo "SKIP: plasma-desktop is missing"; exit 77; }

private_home
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE
# A locked screen draws nothing new, and KWin's screenshots wait for a frame.
printf '[Daemon]\nAutolock=false\nLockOnResume=false\n' >"$XDG_CONFIG_HOME/kscreenlockerrc"
# The installed binary carries a file capability that a container may
# refuse to run; a copy carries none.
cp "$(command -v kwin_wayland)" "$work/kwin_wayland"

export tavlo out work activity_manager fakeinput
# Runs one session; its script writes "1 passed" last when all went well.
session() {
    local status=0
    : >"$work/verdict"
    dbus-run-session -- "$work/kwin_wayland" --virtual --xwayland --width 1280 --height 800 --socket "$1" \
        --exit-with-session "$2" >"$work/session.log" 2>&1 || status=$?
    [ -s "$work/verdict" ] || { [ -z "${KEEP_LOGS:-}" ] || cp "$work"/*.log "$KEEP_LOGS"/; tail -n 20 "$work/session.log" >&2; fail "the KDE session ended without a verdict"; }
    cat "$work/verdict" >&2
    tail -n1 "$work/verdict" | grep -q '^1 passed' || { [ -z "${KEEP_LOGS:-}" ] || cp "$work"/*.log "$KEEP_LOGS"/; exit 1; }
}
here="$(cd "$(dirname "$0")" && pwd)"
session wayland-t "$here/kde_tray_session.sh"
if [ -z "$fakeinput" ] || [ ! -x "$fakeinput" ]; then
    echo "SKIP (Plasma on Wayland): no client of KWin's fake input was built" >&2
    exit 0
fi
# Screenshots and fake input without asking the user.
export KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1
session wayland-k "$here/kde_wayland_session.sh"
exit 0
