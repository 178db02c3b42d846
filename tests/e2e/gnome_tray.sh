#!/usr/bin/env bash
# Tavlo in GNOME Shell 43 (headless Wayland, XWayland) with the AppIndicator
# extension: the icon is there; a click on it shows its menu, whose first
# entry opens the panel under the icon; a double click and a middle click
# open it straight away, under the icon; Quit Tavlo ends Tavlo through its
# termination hook. With an xterm on the desktop, the panel opened from the
# overview holds the keyboard: Escape closes it and reaches no other window.
# The shell's own state is read through its Eval call (made available by a
# small extension of this test), and the clicks and keys are made with a
# virtual pointer and keyboard inside the shell.
set -euo pipefail

tavlo=$1
out=${2:-.}
source "$(dirname "$0")/lib.sh"
for tool in gnome-shell dbus-run-session gsettings gdbus xterm; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
[ -d /usr/share/gnome-shell/extensions/ubuntu-appindicators@ubuntu.com ] \
    || { echo "SKIP: the AppIndicator extension is missing"; exit 77; }

private_home
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE
# GNOME Shell stops without a system bus.
dbus-daemon --session --nofork --address="unix:path=$work/sysbus" >"$work/sysbus.log" 2>&1 &
pids+=($!)
wait_for 100 test -S "$work/sysbus" || fail "the stand-in system bus did not start"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/sysbus"

ext="$XDG_DATA_HOME/gnome-shell/extensions/tavlo-test@tavlo"
mkdir -p "$ext"
cat >"$ext/metadata.json" <<'JSON'
{"uuid": "tavlo-test@tavlo", "name": "Tavlo test", "description": "Lets the test read the shell's state", "shell-version": ["43"]}
JSON
cat >"$ext/extension.js" <<'JS'
function init() {
    return {
        enable() { global.context.unsafe_mode = true; },
        disable() { global.context.unsafe_mode = false; },
    };
}
JS

export tavlo out work
dbus-run-session -- bash "$(dirname "$0")/gnome_tray_session.sh" 2>"$work/session.log" &
pids+=($!)
session_pid=$!
status=0
wait $session_pid || status=$?
# The session's own daemons talk on stderr: only the verdict comes out. The
# whole log (the shell's and its extensions' warnings) stays beside the pictures.
cp "$work/session.log" "$out/e2e-gnome-session.log" 2>/dev/null || true
grep -E '^(FAIL|  tavlo2?:|  shell:|Eval failed)' "$work/session.log" >&2 || true
exit $status
