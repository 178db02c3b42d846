#!/usr/bin/env bash
# The manual page and the bash completion made from the command table: the
# page renders with every command, and the completion offers the commands,
# a command's words and the running Tavlo's display and output numbers.
set -euo pipefail

build=$1
source "$(dirname "$0")/../e2e/lib.sh"
command -v man >/dev/null || { echo "SKIP: man is missing"; exit 77; }
command -v dbus-daemon >/dev/null || { echo "SKIP: dbus-daemon is missing"; exit 77; }

MANWIDTH=100 man -l "$build/tavlo.1" >"$work/man.txt" 2>"$work/man.log" || fail "man -l failed: $(cat "$work/man.log")"
grep -q '^TAVLO(1)' "$work/man.txt" || fail "the page has no TAVLO(1) header"
grep -q 'warning' "$work/man.log" && fail "the page has roff warnings: $(cat "$work/man.log")"
commands=$("$build/tavlo" --help | awk '/^  [a-z]/ && !/^  --/ { print $1 }')
[ "$(echo "$commands" | wc -l)" -ge 10 ] || fail "--help lists too few commands: $commands"
for c in $commands; do
    grep -q "tavlo $c" "$work/man.txt" || fail "the page lacks tavlo $c"
done
grep -q -- "--version" "$work/man.txt" || fail "the page lacks --version"

# A demo Tavlo on a bus of this test's own, offscreen.
group=""
end_group() { [ -n "$group" ] && kill -- "-$group" 2>/dev/null || true; }
trap 'end_group; cleanup' EXIT
setsid dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
group=$!
wait_for 100 test -s "$work/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
QT_QPA_PLATFORM=offscreen "$build/tavlo" --simulate >>"$work/tavlo.log" 2>&1 &
pids+=($!)
wait_for 150 "$build/tavlo" displays >/dev/null 2>&1 || fail "Tavlo did not answer"

complete_line() { # words of the line...; prints what completion offers, one a line
    PATH="$build:$PATH" bash -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _tavlo
        printf "%s\n" "${COMPREPLY[@]}"' _ "$build/tavlo.bash-completion" "$@"
}
offered=$(complete_line tavlo "")
for c in $commands help --version; do
    echo "$offered" | grep -qx -- "$c" || fail "\"tavlo \" does not offer $c: $offered"
done
[ "$(complete_line tavlo bri)" = brightness ] || fail "\"tavlo bri\" does not complete to brightness"
displays=$("$build/tavlo" displays | awk 'NR > 1 { print $1 }' | sort)
[ -n "$displays" ] || fail "the demo lists no displays"
[ "$(complete_line tavlo brightness "" | sort)" = "$displays" ] \
    || fail "\"tavlo brightness \" offers $(complete_line tavlo brightness "" | tr '\n' ' '), not the displays $displays"
outputs=$("$build/tavlo" outputs | awk 'NR > 1 { print $1 }' | sort)
[ "$(complete_line tavlo --json volume "" | sort)" = "$outputs" ] || fail "\"tavlo volume \" does not offer the outputs"
[ "$(complete_line tavlo mic "" | sort | tr '\n' ' ')" = "mute toggle unmute " ] \
    || fail "\"tavlo mic \" offers $(complete_line tavlo mic "" | tr '\n' ' ')"
[ "$(complete_line tavlo help vol)" = volume ] || fail "\"tavlo help vol\" does not complete to volume"

echo "1 passed, 0 failed"
