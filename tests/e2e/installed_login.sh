#!/usr/bin/env bash
# The installed program on the real desktop backends under Xvfb: installed
# with `cmake --install` into a scratch root outside every temporary and
# build folder, it offers itself for login. "Open at Login" writes an
# autostart entry that runs the installed path and validates; turning it off
# removes the entry. "Call Setup" then finds the installed camera module.
set -euo pipefail

build=$1
out=${2:-.}
source "$(dirname "$0")/lib.sh"
for tool in xdotool desktop-file-validate; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

# A copy in a temporary folder is rightly never offered for login, so the
# scratch root lives in the home folder.
case "$HOME/" in
    /tmp/* | /var/tmp/* | "${TMPDIR:-/tmp}"/*) echo "SKIP: the home folder $HOME is a temporary one"; exit 77 ;;
esac
stage=$(mktemp -d "$HOME/.tavlo-installed-test.XXXXXX") || { echo "SKIP: can't write to $HOME"; exit 77; }
remove_stage() { rm -rf "$stage"; cleanup; }
trap remove_stage EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
tavlo="$stage/usr/bin/tavlo"

start_xvfb
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
entry="$XDG_CONFIG_HOME/autostart/tavlo.desktop"

# No tray host: the panel opens by itself as a small window.
"$tavlo" >"$work/tavlo.log" 2>&1 &
tavlo_pid=$!
pids+=($tavlo_pid)
wait_for 100 panel_window || fail "the installed program did not open its panel"

# The gear opens the settings; the Startup card's switch is its first row.
click_panel 312 25
sleep 0.5
import -window root "$out/e2e-installed-settings.png" 2>/dev/null || true
switch_x=295 switch_y=101

click_panel $switch_x $switch_y
wait_for 50 test -f "$entry" || fail "turning Open at Login on wrote no $entry"
exec_value=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_value" = "\"$tavlo\"" ] || fail "the entry runs $exec_value, not the installed $tavlo"
desktop-file-validate "$entry" || fail "the autostart entry does not validate"
sleep 0.3
import -window root "$out/e2e-installed-login-on.png" 2>/dev/null || true

sleep 0.3
click_panel $switch_x $switch_y
wait_for 50 test ! -e "$entry" || fail "turning Open at Login off left $entry"

# Back to the tabs; the Pocket tab's "Call Setup" opens the camera check.
click_panel 25 25
sleep 0.3
click_panel "$(tab_x 3)" $tab_y
sleep 0.3
click_panel 170 186
camera_answered() {
    xdotool search --onlyvisible --name '^Camera Check$' >/dev/null 2>&1 \
        || [ "$(xdotool search --onlyvisible --name '^Tavlo$' 2>/dev/null | wc -l)" -ge 2 ]
}
wait_for 100 camera_answered || fail "Call Setup showed neither the camera check nor its alert"
grep -q "camera module" "$work/tavlo.log" && fail "the installed program did not find its camera module"

kill -TERM $tavlo_pid
wait_for 50 bash -c "! kill -0 $tavlo_pid 2>/dev/null" || fail "the installed program did not exit on SIGTERM"
echo "1 passed, 0 failed"
