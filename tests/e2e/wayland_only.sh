#!/usr/bin/env bash
# A Wayland session without X (no XWayland, DISPLAY unset): Tavlo says why it
# can't run and exits with 1, instead of aborting inside Qt. With
# WAYLAND_DISPLAY naming a real Weston, the compositor is there to be found.
set -euo pipefail

tavlo=$1
source "$(dirname "$0")/lib.sh"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-tavlo

check_refusal() {
    local status=0
    timeout 20 "$tavlo" "$@" >"$work/out.log" 2>"$work/err.log" || status=$?
    [ "$status" -eq 1 ] || fail "exit status $status, not 1 ($(cat "$work/err.log"))"
    grep -q "Wayland session offers no X server" "$work/err.log" || fail "no reason on stderr: $(cat "$work/err.log")"
    grep -q "XWayland" "$work/err.log" || fail "the message does not name XWayland: $(cat "$work/err.log")"
}

# 1. The environment alone.
check_refusal
check_refusal --simulate

# 2. A running compositor without XWayland.
if command -v weston >/dev/null; then
    weston --backend=headless-backend.so --socket=wayland-tavlo --idle-time=0 --log="$work/weston.log" \
        >/dev/null 2>&1 &
    pids+=($!)
    wait_for 150 test -S "$XDG_RUNTIME_DIR/wayland-tavlo" || fail "weston did not start"
    check_refusal --simulate
fi

echo "1 passed, 0 failed"
