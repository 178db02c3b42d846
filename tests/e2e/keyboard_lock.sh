#!/usr/bin/env bash
# The keyboard lock on the real X11 backend under Xvfb: keys typed into an
# xterm with xdotool (through XTEST, like a keyboard) don't arrive while the
# lock holds, not even at an XInput2 client listening on every device, and
# do after the floating "Unlock Keyboard" button is clicked;
# another client already holding the keyboard gives the tap-failure alert.
set -euo pipefail

driver=$1
holder=$2
listener=$3
source "$(dirname "$0")/lib.sh"

start_xvfb

start_key_sink
"$listener" >"$work/xi2.log" 2>&1 &
pids+=($!)
wait_for 50 grep -qx listening "$work/xi2.log" || fail "the XInput2 listener did not start"
heard() { grep -cx key "$work/xi2.log" || true; }

type_into_sink ab
wait_for 50 typed_is ab || fail "xterm did not receive keys before the lock (got '$(cat "$typed")')"
wait_for 50 test "$(heard)" -gt 0 || fail "the XInput2 listener heard nothing before the lock"

# 1. Locked: nothing arrives, and the session reports the grab as allowed.
"$driver" lock >"$work/tavlo.log" 2>&1 &
driver_pid=$!
pids+=($driver_pid)
wait_for 100 grep -qx locked "$work/tavlo.log" || fail "the keyboard did not lock"
grep -qx "accessibility: granted" "$work/tavlo.log" || fail "the permission check did not report granted while locked"
panel_shown() { xdotool search --onlyvisible --name '^Keyboard Lock$' >/dev/null 2>&1; }
wait_for 50 panel_shown || fail "no floating unlock panel"
panel=$(xdotool search --onlyvisible --name '^Keyboard Lock$' | head -n1)

heard_before=$(heard)
type_into_sink xyz
sleep 1
typed_is ab || fail "keys reached the xterm while locked (got '$(cat "$typed")')"
[ "$(heard)" -eq "$heard_before" ] || fail "an XInput2 client heard keys while locked"
if command -v import >/dev/null; then import -window root "$work/locked.png" && cp "$work/locked.png" "${TAVLO_TEST_OUTPUT:-.}/e2e-keyboard-locked.png" || true; fi

# 2. The panel's button unlocks; the swallowed keys stay swallowed.
eval "$(xdotool getwindowgeometry --shell "$panel")"
[ "$WIDTH" -eq 320 ] && [ "$HEIGHT" -eq 150 ] || fail "panel is ${WIDTH}x${HEIGHT}, not 320x150"
xdotool mousemove $((X + 160)) $((Y + 117)) click 1
wait_for 50 grep -qx unlocked "$work/tavlo.log" || fail "the Unlock Keyboard button did not unlock"
panel_hidden() { ! panel_shown; }
wait_for 30 panel_hidden || fail "the panel stayed on screen after unlocking"

type_into_sink cd
wait_for 50 typed_is abcd || fail "keys did not arrive after unlocking (got '$(cat "$typed")')"
kill "$driver_pid"

# 3. Another client holding the keyboard: the tap-failure alert, no lock.
"$holder" >"$work/holder.log" 2>&1 &
pids+=($!)
wait_for 50 grep -qx held "$work/holder.log" || fail "the other client could not grab the keyboard"
"$driver" lock >"$work/tavlo.log" 2>&1 &
pids+=($!)
wait_for 100 grep -q "^alert: Couldn't lock the keyboard. | Another program holds the keyboard" "$work/tavlo.log" \
    || fail "no tap-failure alert while another client holds the keyboard"
alert_shown() { xdotool search --onlyvisible --name '^Tavlo$' >/dev/null 2>&1; }
wait_for 50 alert_shown || fail "the alert did not show"
grep -qx locked "$work/tavlo.log" && fail "locked although another client holds the keyboard"

echo "1 passed, 0 failed"
