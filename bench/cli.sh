#!/usr/bin/env bash
# The tavlo command against the single-purpose commands, interleaved in one
# run, with Tavlo's real Linux backends: a laptop's sysfs (bound over /sys)
# with the simulated DDC/CI monitor preloaded behind /dev/i2c-5, Xvfb, a
# private session bus and a private PulseAudio server.
#   brightness: `tavlo brightness +10` against `ddcutil --bus 5 setvcp 10 + 10`,
#               from the command's start to the set on the monitor, and to
#               the command's exit
#   volume:     `tavlo volume 40` against `pactl set-sink-volume @DEFAULT_SINK@ 40%`,
#               from the command's start to the server's change event seen by
#               a subscriber, and to the command's exit
#   and both against `busctl --user call` of the same D-Bus method: what the
#   bus alone costs, the floor for any client of Tavlo's service
# Usage (as root, for the private mount namespace): bench/cli.sh path/to/build [runs]
set -euo pipefail

build=$(cd "$1" && pwd)
runs=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
emu="$build/tests/libtavlo-i2cemu.so"
[ -f "$emu" ] || { echo "no $emu: build tavlo-i2cemu" >&2; exit 1; }
command -v ddcutil >/dev/null || { echo "ddcutil is missing (Debian package ddcutil)" >&2; exit 1; }

# Everything runs in a private mount namespace: the laptop's sysfs over
# /sys, and a /dev of its own with an i2c-5 node, which ddcutil looks for
# before it opens the bus (the preloaded emulation answers the open).
if [ -z "${TAVLO_CLI_BENCH_NS:-}" ]; then
    TAVLO_CLI_BENCH_NS=1 exec unshare -m "$0" "$@"
fi

source "$here/lib.sh"
cp -a "$here/../tests/fixtures/drm/laptop" "$work/laptop"
# The new /dev is put together aside (its entries bound to the real ones)
# and then moved over /dev, so nothing under $work ever leads into the real one.
mount --make-rprivate /
mkdir "$work/dev"
mount -t tmpfs -o mode=755 tavlo-dev "$work/dev"
for entry in /dev/*; do
    name=${entry##*/}
    if [ -L "$entry" ]; then
        cp -P "$entry" "$work/dev/$name"
    elif [ -d "$entry" ]; then
        mkdir "$work/dev/$name" && mount --rbind "$entry" "$work/dev/$name"
    elif [ -c "$entry" ]; then
        touch "$work/dev/$name" && mount --bind "$entry" "$work/dev/$name"
    fi
done
mount --move "$work/dev" /dev
mknod -m 600 /dev/i2c-5 c 89 5
mount --bind "$work/laptop/sys" /sys

edid="$work/laptop/sys/devices/pci0000:00/0000:00:02.0/drm/card0/card0-HDMI-A-1/edid"
monitor="$work/monitor.log"
export TAVLO_I2C_EMU_BUS=5 TAVLO_I2C_EMU_LEVEL=37 TAVLO_I2C_EMU_LOG="$monitor" TAVLO_I2C_EMU_STAMP=1
export TAVLO_I2C_EMU_EDID="$edid"
: >"$monitor"

start_xvfb
start_trayer
dbus-daemon --session --nofork --print-address=1 >"$work/bus" &
pids+=($!)
wait_for 50 test -s "$work/bus" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus"
mkdir -p "$work/pulse"
HOME="$work/pulse" XDG_CONFIG_HOME="$work/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --log-target=stderr \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
    --load="module-null-sink sink_name=bench" 2>"$work/pulse.log" &
pids+=($!)
export PULSE_SERVER="unix:$work/pulse/native"
wait_for 100 test -S "$work/pulse/native" || fail "no sound server"

LD_PRELOAD="$emu" "$build/tavlo" >"$work/tavlo.log" 2>&1 &
pids+=($!)
tavlo() { "$build/tavlo" "$@"; }
wait_for 200 tavlo displays >"$work/displays" 2>/dev/null || fail "the tavlo command reached no Tavlo"
grep -q "LG HDR 4K .* DDC" "$work/displays" || fail "no DDC/CI monitor among the displays: $(cat "$work/displays")"
tavlo outputs >"$work/outputs" || fail "no outputs"
ddcutil --version >/dev/null

# The server's changes as a subscriber sees them, each with its arrival time.
events="$work/events"
stdbuf -oL pactl subscribe 2>/dev/null | while IFS= read -r line; do
    [[ $line == *"'change' on sink "* ]] && echo "$EPOCHREALTIME" >>"$events"
done &
pids+=($!)
sleep 0.5

# The time of the first monitor set (or server event) after line $2 of $1.
sets() { wc -l <"$monitor"; }
events_seen() { wc -l <"$events" 2>/dev/null || echo 0; }
stamp_after() { awk -v from="$2" 'NR > from { print $NF; exit }' "$1"; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'; }
wait_lines() { local file=$1 count=$2; wait_for 50 eval "[ \$(wc -l <'$file' 2>/dev/null || echo 0) -gt $count ]"; }

# One timed run: `$kind` into the files bright-set, bright-exit, ... .
timed() {
    local kind=$1 file=$2; shift 2
    local before t0 t1 at
    before=$(wc -l <"$file" 2>/dev/null || echo 0)
    t0=$EPOCHREALTIME
    "$@" >/dev/null 2>>"$work/$kind.err"
    t1=$EPOCHREALTIME
    wait_lines "$file" "$before" || fail "$kind: nothing arrived"
    at=$(stamp_after "$file" "$before")
    ms "$t0" "$at" >>"$work/$kind-arrive"
    ms "$t0" "$t1" >>"$work/$kind-exit"
}

preload() { LD_PRELOAD="$emu" /bin/true; }
plain() { /bin/true; }

for ((run = 0; run <= runs; run++)); do
    # Back to 37 untimed; each ddcutil starts a monitor of its own at 37.
    before=$(sets)
    tavlo brightness 37 >/dev/null
    wait_lines "$monitor" "$before" || fail "the monitor did not go back to 37"
    sleep 0.2
    timed tavlo-bright "$monitor" tavlo brightness +10
    sleep 0.2
    timed ddcutil "$monitor" env LD_PRELOAD="$emu" ddcutil --bus 5 setvcp 10 + 10
    sleep 0.2
    before=$(sets)
    tavlo brightness 37 >/dev/null
    wait_lines "$monitor" "$before" || fail "the monitor did not go back to 37"
    sleep 0.2
    timed busctl-bright "$monitor" busctl --user call com.tavlo.Tavlo /com/tavlo/Tavlo com.tavlo.Tavlo.Displays \
        StepAllBrightness d 0.1
    sleep 0.2
    pactl set-sink-volume @DEFAULT_SINK@ 30%
    sleep 0.2
    timed tavlo-volume "$events" tavlo volume 40
    pactl get-sink-volume @DEFAULT_SINK@ | grep -o '[0-9]*%' | head -n1 >>"$work/tavlo-volumes"
    sleep 0.2
    pactl set-sink-volume @DEFAULT_SINK@ 30%
    sleep 0.2
    timed pactl "$events" pactl set-sink-volume @DEFAULT_SINK@ 40%
    sleep 0.2
    pactl set-sink-volume @DEFAULT_SINK@ 30%
    sleep 0.2
    timed busctl-volume "$events" busctl --user call com.tavlo.Tavlo /com/tavlo/Tavlo com.tavlo.Tavlo.Sound \
        SetSystemVolume d 0.4
    t0=$EPOCHREALTIME; preload; t1=$EPOCHREALTIME; ms "$t0" "$t1" >>"$work/preload"
    t0=$EPOCHREALTIME; plain; t1=$EPOCHREALTIME; ms "$t0" "$t1" >>"$work/plain"
    # ddcutil less what loading the emulation (and Qt Core with it) added to its start in this round.
    paste "$work/ddcutil-arrive" "$work/preload" "$work/plain" | tail -n1 \
        | awk '{ printf "%.1f\n", $1 - ($2 - $3) }' >>"$work/ddcutil-bare"
    # The client's start alone: the same binary, no bus.
    t0=$EPOCHREALTIME; tavlo --help >/dev/null; t1=$EPOCHREALTIME; ms "$t0" "$t1" >>"$work/help"
    if [ "$run" -eq 0 ]; then  # the first round warms the caches and is left out
        for f in "$work"/{tavlo-bright,ddcutil,busctl-bright,tavlo-volume,pactl,busctl-volume}-{arrive,exit} "$work"/{preload,plain,ddcutil-bare,help}; do : >"$f"; done
    fi
    sleep 0.2
done

# Each set of the timed runs: 47 from Tavlo and ddcutil alike.
sets_seen=$(awk '{ print $2 }' "$monitor" | sort | uniq -c | tr -s ' ' | paste -sd, -)
med() { median <"$work/$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "| median of $runs | tavlo | other command | tavlo / other |"
echo "|---|---|---|---|"
echo "| \`tavlo brightness +10\` / \`ddcutil --bus 5 setvcp 10 + 10\`: start to the set on the monitor | $(med tavlo-bright-arrive) ms | $(med ddcutil-arrive) ms | $(ratio "$(med tavlo-bright-arrive)" "$(med ddcutil-arrive)") |"
echo "| the same, ddcutil less the emulation's load time | $(med tavlo-bright-arrive) ms | $(med ddcutil-bare) ms | $(ratio "$(med tavlo-bright-arrive)" "$(med ddcutil-bare)") |"
echo "| the same, start to the command's exit | $(med tavlo-bright-exit) ms | $(med ddcutil-exit) ms | $(ratio "$(med tavlo-bright-exit)" "$(med ddcutil-exit)") |"
echo "| \`tavlo volume 40\` / \`pactl set-sink-volume @DEFAULT_SINK@ 40%\`: start to the server's change event | $(med tavlo-volume-arrive) ms | $(med pactl-arrive) ms | $(ratio "$(med tavlo-volume-arrive)" "$(med pactl-arrive)") |"
echo "| the same, start to the command's exit | $(med tavlo-volume-exit) ms | $(med pactl-exit) ms | $(ratio "$(med tavlo-volume-exit)" "$(med pactl-exit)") |"
echo "| \`tavlo brightness +10\` / \`busctl --user call\` of StepAllBrightness: start to the set on the monitor | $(med tavlo-bright-arrive) ms | $(med busctl-bright-arrive) ms | $(ratio "$(med tavlo-bright-arrive)" "$(med busctl-bright-arrive)") |"
echo "| the same, start to the command's exit | $(med tavlo-bright-exit) ms | $(med busctl-bright-exit) ms | $(ratio "$(med tavlo-bright-exit)" "$(med busctl-bright-exit)") |"
echo "| \`tavlo volume 40\` / \`busctl --user call\` of SetSystemVolume: start to the server's change event | $(med tavlo-volume-arrive) ms | $(med busctl-volume-arrive) ms | $(ratio "$(med tavlo-volume-arrive)" "$(med busctl-volume-arrive)") |"
echo "| the same, start to the command's exit | $(med tavlo-volume-exit) ms | $(med busctl-volume-exit) ms | $(ratio "$(med tavlo-volume-exit)" "$(med busctl-volume-exit)") |"
echo
echo "tavlo --help (the client's start, no bus): $(med help) ms"
echo "/bin/true with the emulation preloaded (ddcutil carries it): $(med preload) ms; without: $(med plain) ms"
echo "sets on the monitor (count value): $sets_seen"
echo "sink volume after each tavlo volume 40 (count value): $(sort "$work/tavlo-volumes" | uniq -c | tr -s ' ' | paste -sd, -)"
if [ -n "${KEEP_LOGS:-}" ]; then cp "$work"/*.log "$work"/*.err "$work"/displays "$KEEP_LOGS"/ 2>/dev/null || true; fi
echo "sink volume after the last pactl: $(pactl get-sink-volume @DEFAULT_SINK@ | grep -o '[0-9]*%' | head -n1)"
