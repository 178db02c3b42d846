# Shared by the end-to-end tests and the shell benchmark: a scratch folder
# that goes away on exit with every process started into `pids`, failure
# reports, and polling.

work=$(mktemp -d)
# Tavlo keeps the user's setup under XDG_CONFIG_HOME: a run starts from none
# and leaves none behind (private_home moves it into its home). A script run
# inside another's session keeps the folder it was given, which the session's
# services (dconf's among them) were started with.
export TAVLO_E2E_CONFIG="${TAVLO_E2E_CONFIG:-$work/config}"
export XDG_CONFIG_HOME="$TAVLO_E2E_CONFIG"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${KEEP_LOGS:-}" ]; then cp "$work"/*.log "$KEEP_LOGS"/ 2>/dev/null || true; fi
    [ -f "$work/tavlo.log" ] && sed 's/^/  tavlo: /' "$work/tavlo.log" >&2
    exit 1
}

# Polls a command for up to $1 tenths of a second.
wait_for() {
    local tries=$1; shift
    for ((i = 0; i < tries; i++)); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

# Quitting with two speakers playing at once must stop the sync first:
# start_sync starts one on the demo machine; after the Quit, quit_stopped_sync
# checks that Tavlo (pid $1) ended and its termination hook stopped the sync.
start_sync() {
    "$tavlo" sync desk kitchen >"$work/sync.txt" 2>&1 || fail "tavlo sync did not start a sync: $(cat "$work/sync.txt")"
}
quit_stopped_sync() {
    wait_for 50 bash -c "! kill -0 $1 2>/dev/null" || fail "Quit Tavlo did not end Tavlo"
    grep -q "termination hook ran, stopping the sync" "$work/tavlo.log" || fail "Quit did not stop the sync"
}

# Starts Xvfb on a free display and exports DISPLAY, with a private runtime
# folder for the single-instance socket. -noreset: Xvfb otherwise starts
# over when its last client leaves, and a program started next (a tray
# started anew) can meet the server mid-reset.
start_xvfb() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
    use_display
}

use_display() {
    export DISPLAY=":$(head -n1 "$work/display")"
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    unset WAYLAND_DISPLAY XDG_SESSION_TYPE QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
}

# The position of Tavlo's tray icon ("+X+Y"), empty while there is none.
icon_at() {
    xwininfo -root -tree | awk '/\("tavlo" "tavlo"\)/ && $0 ~ / 2[0-9]x2[0-9]\+/ {
        split($0, a, /  +/); for (i in a) if (a[i] ~ /^\+[0-9]+\+[0-9]+$/) { print a[i]; exit } }'
}

# Starts trayer along the top; $@ its colours (by default GTK's light grey).
start_trayer() {
    local colours=("$@")
    [ ${#colours[@]} -gt 0 ] || colours=(--transparent false --tint 0x303030)
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
           "${colours[@]}" >"$work/trayer.log" 2>&1 &
    pids+=($!)
    wait_for 100 xdotool search --name '^panel$' >/dev/null || fail "trayer did not start"
}

# An xterm that writes every key it receives (and every paste) to $typed,
# unechoed and unbuffered; `term` holds its window. $1: its geometry.
start_key_sink() {
    typed="$work/typed"
    : >"$typed"
    xterm -geometry "${1:-60x8+20+20}" -e bash -c "stty -icanon -echo; exec cat >'$typed'" >"$work/xterm.log" 2>&1 &
    pids+=($!)
    wait_for 100 xdotool search --onlyvisible --class xterm >/dev/null || fail "xterm did not start"
    term=$(xdotool search --onlyvisible --class xterm | head -n1)
}

# Types through XTEST, the way a keyboard does, into the key sink.
type_into_sink() {
    xdotool windowfocus --sync "$term"
    xdotool type --delay 30 "$1"
}

typed_is() { [ "$(cat "$typed")" = "$1" ]; }

# The panel's window id and the panel's own rectangle as X, Y, WIDTH,
# HEIGHT: the window less the margins of its shadow, which a floating panel
# names in _GTK_FRAME_EXTENTS (FLOATING=1 then).
panel_window() {
    win=$(xdotool search --onlyvisible --name '^Tavlo$' | head -n1)
    [ -n "$win" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$win")"
    shadow_margins "$win"
}

# Takes the shadow's margins of window $1 off X, Y, WIDTH and HEIGHT.
shadow_margins() {
    local left right top bottom
    FLOATING=0
    read -r left right top bottom < <(xprop -id "$1" _GTK_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ,) || true
    [ -n "$bottom" ] || return 0
    FLOATING=1
    X=$((X + left)) Y=$((Y + top)) WIDTH=$((WIDTH - left - right)) HEIGHT=$((HEIGHT - top - bottom))
}

# The darkest and the brightest grey (0 to 255) of the rectangle $2
# (WxH+X+Y) of the picture $1: "MIN MAX".
grey_range() {
    convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:int(255*minima)] %[fx:int(255*maxima)]" info:
}

# Whether the open panel's top-left corner pixel (X, Y from panel_window)
# in $work/open.png is nearer what $work/before.png shows there than the
# panel's dark fill: a rounded corner lets the desktop through, shadowed.
corner_rounded() {
    read -r corner _ <<<"$(grey_range "$work/open.png" "1x1+$((X + 1))+$((Y + 1))")"
    read -r desk _ <<<"$(grey_range "$work/before.png" "1x1+$((X + 1))+$((Y + 1))")"
    local fill=31
    [ $(((corner - desk) * (corner - desk))) -lt $(((corner - fill) * (corner - fill))) ]
}

# Whether the tray icon in the rectangle $2 of the picture $1 is drawn to
# be seen on a panel that is $3 (light: dark ink; dark: light ink). A pale
# icon with a grey halo on a light panel is not.
icon_fits() {
    local darkest brightest
    read -r darkest brightest <<<"$(grey_range "$1" "$2")"
    echo "icon greys $darkest to $brightest on a $3 panel"
    if [ "$3" = light ]; then [ "$darkest" -lt 90 ]; else [ "$brightest" -gt 180 ]; fi
}

# Clicks at a point given in the panel's own coordinates.
click_panel() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

# Points of the panel's tab bar.
tab_x() { echo $((14 + (312 * (2 * $1 + 1)) / 8)); }
tab_y=50

# Starts Weston's headless compositor with XWayland in a private runtime
# folder and exports the session a Wayland desktop gives its programs:
# WAYLAND_DISPLAY, XDG_SESSION_TYPE=wayland and DISPLAY naming XWayland.
# Skips (77) where Weston or XWayland is missing.
start_weston() {
    command -v weston >/dev/null && command -v Xwayland >/dev/null || { echo "SKIP: weston or Xwayland is missing"; exit 77; }
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
    weston --backend=headless-backend.so --xwayland --socket=wayland-tavlo --width=1280 --height=800 \
           --idle-time=0 --log="$work/weston.log" >/dev/null 2>&1 &
    pids+=($!)
    wait_for 150 grep -qs "xserver listening on display" "$work/weston.log" || fail "weston did not start XWayland"
    export WAYLAND_DISPLAY=wayland-tavlo XDG_SESSION_TYPE=wayland
    export DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -n1)
    # XWayland itself starts on the first X client.
    wait_for 150 xdpyinfo_ok || fail "XWayland did not answer on $DISPLAY"
}

xdpyinfo_ok() { xwininfo -root >/dev/null 2>&1; }

# A private home with its own XDG folders, so that a desktop's settings
# daemons (dconf, xfconf) write nowhere else.
private_home() {
    export HOME="$work/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    export TAVLO_E2E_CONFIG="$XDG_CONFIG_HOME"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
}
