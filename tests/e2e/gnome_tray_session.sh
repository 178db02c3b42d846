#!/usr/bin/env bash
# The part of gnome_tray.sh that runs inside the session's own bus.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
# The shell's own account of our item, when something goes wrong.
fail() {
    echo "FAIL: $*" >&2
    grep -iE 'appindicator|statusnotifier|tavlo' "$work/shell.log" 2>/dev/null | tail -n 15 | sed 's/^/  shell: /' >&2
    [ -f "$work/tavlo.log" ] && sed 's/^/  tavlo: /' "$work/tavlo.log" >&2
    exit 1
}
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT

gsettings set org.gnome.shell disable-user-extensions false
gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com', 'tavlo-test@tavlo']"
gnome-shell --headless --wayland --virtual-monitor 1280x800 --wayland-display=wayland-t >"$work/shell.log" 2>&1 &
pids+=($!)

shell_eval() {
    local answer
    answer=$(gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell -m org.gnome.Shell.Eval "$1" 2>/dev/null) || return 1
    if [[ $answer != "(true, "* ]]; then
        [ -z "${EVAL_DEBUG:-}" ] || echo "Eval failed: $1 -> $answer" >&2
        return 1
    fi
    answer=${answer#(true, \'}; answer=${answer%\')}
    echo "$answer"
}
shell_up() { [ "$(shell_eval '1+1')" = "2" ]; }
wait_for 300 shell_up || fail "GNOME Shell did not start (or its Eval stayed closed)"

# XWayland's display, as the shell gives it to the programs it starts.
xdisplay=$(shell_eval 'imports.gi.GLib.getenv("DISPLAY")' | tr -d '"')
[ -n "$xdisplay" ] || fail "GNOME Shell names no XWayland display"
export DISPLAY=$xdisplay WAYLAND_DISPLAY=wayland-t XDG_SESSION_TYPE=wayland
export XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
echo "XWayland on $DISPLAY"

QT_LOGGING_RULES="tavlo.shell.info=true" "$tavlo" --simulate >"$work/tavlo.log" 2>&1 &
tavlo_pid=$!
pids+=($tavlo_pid)

icon_js='Object.entries(Main.panel.statusArea).filter(([k,v])=>k.startsWith("appindicator") && v.mapped).map(([k,v])=>v.get_transformed_position()[0]+" "+v.get_transformed_position()[1]+" "+v.width+" "+v.height).join(";")'
# Laid out once it has a place: numbers, not NaN.
has_icon() { icon=$(shell_eval "$icon_js" | tr -d '"'); [[ $icon =~ ^[0-9.]+\ [0-9.]+\ [0-9.]+\ [0-9.]+$ ]]; }
locate_icon() {
    read -r icon_x icon_y icon_w icon_h <<<"$icon"
    icon_x=${icon_x%.*} icon_y=${icon_y%.*} icon_w=${icon_w%.*} icon_h=${icon_h%.*}
    echo "icon at $icon_x,$icon_y ${icon_w}x${icon_h}"
    cx=$((icon_x + icon_w / 2)); cy=$((icon_y + icon_h / 2))
}
wait_for 300 has_icon || fail "no icon of Tavlo in GNOME's top bar"
sleep 2 # the shell reads the item's properties and menu after showing it
wait_for 100 has_icon || fail "the icon went away: $(shell_eval "$icon_js"); Tavlo $(kill -0 $tavlo_pid 2>/dev/null && echo runs || echo ended)"
locate_icon

# A virtual pointer inside the shell: the same path as a real mouse.
pointer='(global._tavloPointer ??= imports.gi.Clutter.get_default_backend().get_default_seat().create_virtual_device(imports.gi.Clutter.InputDeviceType.POINTER_DEVICE))'
move() { EVAL_DEBUG=1 shell_eval "$pointer.notify_absolute_motion(imports.gi.GLib.get_monotonic_time(), $1, $2)" >/dev/null; }
press() {
    EVAL_DEBUG=1 shell_eval "$pointer.notify_button(imports.gi.GLib.get_monotonic_time(), $1, imports.gi.Clutter.ButtonState.PRESSED)" >/dev/null
    EVAL_DEBUG=1 shell_eval "$pointer.notify_button(imports.gi.GLib.get_monotonic_time(), $1, imports.gi.Clutter.ButtonState.RELEASED)" >/dev/null
}
click_at() { move "$1" "$2"; sleep 0.2; press "${3:-1}"; }
# Away from the top-left hot corner, which would swallow the next click.
move 5 790

panel_js='global.get_window_actors().filter(a=>a.meta_window.get_title()=="Tavlo" && a.visible).map(a=>{const r=a.meta_window.get_frame_rect(); return r.x+" "+r.y+" "+r.width+" "+r.height;}).join(";")'
panel_at() { panel=$(shell_eval "$panel_js" | tr -d '"'); [ -n "$panel" ]; }
panel_hidden() { ! panel_at; }
check_under_icon() {
    read -r px py pw ph <<<"$panel"
    echo "$1: panel at $px,$py ${pw}x${ph}"
    [ "$px" -le "$cx" ] && [ "$cx" -le $((px + pw)) ] || fail "$1: panel at x=$px is not under the icon at $cx"
    [ "$py" -ge $((icon_y + icon_h - 2)) ] && [ "$py" -le $((icon_y + icon_h + 40)) ] \
        || fail "$1: panel top $py is not right below the top bar (icon bottom $((icon_y + icon_h)))"
}
menu_open_js='Main.panel.menuManager.activeMenu ? Main.panel.menuManager.activeMenu.isOpen : false'

# The shell picks the actor under the pointer on its next frame: a press
# sent before that goes to whatever was there before.
hover_js='Object.entries(Main.panel.statusArea).filter(([k,v])=>k.startsWith("appindicator")).map(([k,v])=>v.hover).join()'
hovering() { [ "$(shell_eval "$hover_js" | tr -d '"')" = "true" ]; }
pointer_state() { shell_eval 'global.get_pointer().slice(0,2).join(",")+" "+global.stage.get_actor_at_pos(imports.gi.Clutter.PickMode.REACTIVE,'$cx','$cy')'; }
# A real pointer sends a stream of motions: nudge it until the shell has
# seen it over the icon.
click_icon() {
    local nudge
    for nudge in 0 1 0 1 0 1 0 1 0 1; do
        move $((cx + nudge)) $cy
        if wait_for 10 hovering; then press "${1:-1}"; return; fi
    done
    fail "the pointer at $cx,$cy is not over the icon ($(pointer_state))"
}

# The session starts in the overview, where the shell draws no window: the
# panel has to take the shell out of it to be seen.
overview_shown() { [ "$(shell_eval 'Main.overview.visible')" = "true" ]; }
overview_left() { ! overview_shown; }
overview_shown || fail "the session did not start in the overview"

# 1. One click: the icon's menu, whose first entry is Open Tavlo.
menu_open() { [ "$(shell_eval "$menu_open_js")" = "true" ]; }
click_icon
wait_for 50 menu_open || fail "one click on the icon opened neither the panel nor the menu"
echo "menu after one click: $(shell_eval "$menu_open_js")"
entries_js='Main.panel.menuManager.activeMenu._getMenuItems().map(i=>i.label ? i.label.text : "").join("|")'
echo "entries: $(shell_eval "$entries_js")"
first_js='(()=>{const i=Main.panel.menuManager.activeMenu._getMenuItems()[0]; const [x,y]=i.get_transformed_position(); return Math.round(x+i.width/2)+" "+Math.round(y+i.height/2);})()'
read -r ex ey <<<"$(shell_eval "$first_js" | tr -d '"')"
click_at "$ex" "$ey"
wait_for 50 panel_at || fail "Open Tavlo in the icon's menu did not open the panel"
check_under_icon "Open Tavlo"
wait_for 30 overview_left || fail "the panel opened behind the overview"
sleep 0.5 # the overview's closing animation
gnome-screenshot -f "$work/open.png" 2>/dev/null || fail "gnome-screenshot took no picture"
cp "$work/open.png" "$out/e2e-gnome-open.png" 2>/dev/null || true

# The icon comes by its name from the icon theme: a "-symbolic" one, which
# the shell draws in its top bar's own colour.
icon_file_js='Object.entries(Main.panel.statusArea).filter(([k,v])=>k.startsWith("appindicator")).map(([k,v])=>{const g=v._icon && v._icon.gicon ? v._icon.gicon.get_icon() : null; return g instanceof imports.gi.Gio.FileIcon ? g.get_file().get_path() : "pixmaps";}).join()'
icon_file=$(shell_eval "$icon_file_js" | tr -d '"')
echo "icon drawn from $icon_file"
[[ $icon_file == */hicolor/symbolic/apps/tavlo-symbolic.svg ]] || fail "the icon is not the symbolic one by name: $icon_file"

# The shell composites: the panel floats a few pixels below the top bar,
# its corners rounded and a shadow beside it, over the desktop's colour.
floating_js='global.get_window_actors().filter(a=>a.meta_window.get_title()=="Tavlo" && a.visible).map(a=>a.meta_window.get_buffer_rect().width - a.meta_window.get_frame_rect().width).join()'
[ "$(shell_eval "$floating_js" | tr -d '"')" -gt 0 ] || fail "the panel's window has no room for a shadow"
read -r px py pw ph <<<"$panel"
gap=$((py - icon_y - icon_h))
[ "$gap" -ge 4 ] && [ "$gap" -le 10 ] || fail "the panel is $gap pixels below the top bar, not a few"
read -r desk _ <<<"$(grey_range "$work/open.png" "1x1+$((px - 60))+$((py + ph / 2))")"
read -r corner _ <<<"$(grey_range "$work/open.png" "1x1+$((px + 1))+$((py + 1))")"
read -r shaded _ <<<"$(grey_range "$work/open.png" "1x1+$((px - 3))+$((py + ph / 2))")"
echo "greys: the desktop $desk, the panel's corner $corner, beside the panel $shaded"
[ $(((corner - desk) * (corner - desk))) -lt $(((corner - 31) * (corner - 31))) ] \
    || fail "the panel's corner is square: grey $corner where the desktop is $desk"
[ "$shaded" -lt "$desk" ] || fail "no shadow beside the panel: grey $shaded on a desktop of $desk"

# 2. Quit Tavlo, with the panel open and two speakers playing at once: the
#    sync must stop first.
start_sync
sleep 0.5
click_icon
wait_for 50 menu_open || fail "a click on the icon did not open its menu"
second_js='(()=>{const i=Main.panel.menuManager.activeMenu._getMenuItems()[1]; const [x,y]=i.get_transformed_position(); return Math.round(x+i.width/2)+" "+Math.round(y+i.height/2);})()'
read -r qx qy <<<"$(shell_eval "$second_js" | tr -d '"')"
click_at "$qx" "$qy"
quit_stopped_sync $tavlo_pid

# 3. Started again, a middle click opens the panel straight away, hung from
#    the point the shell sends with SecondaryActivate.
gone() { ! has_icon; }
wait_for 100 gone || fail "the icon stayed after Tavlo quit"
QT_LOGGING_RULES="tavlo.shell.info=true" "$tavlo" --simulate >"$work/tavlo2.log" 2>&1 &
tavlo_pid=$!
pids+=($tavlo_pid)
wait_for 300 has_icon || { sed "s/^/  tavlo2: /" "$work/tavlo2.log" >&2; fail "no icon of Tavlo after its second start"; }
sleep 1
wait_for 100 has_icon || { sed "s/^/  tavlo2: /" "$work/tavlo2.log" >&2; fail "the icon went away: $(shell_eval "$icon_js"); Tavlo $(kill -0 $tavlo_pid 2>/dev/null && echo runs || echo ended)"; }
locate_icon
click_icon 2
wait_for 50 panel_at || { cat "$work/tavlo2.log" >&2; fail "a middle click on the icon did not open the panel"; }
check_under_icon "middle click"
shell_eval 'Main.overview.show()' >/dev/null
wait_for 30 overview_shown || fail "the overview did not come back"
sleep 1
echo "panel with the overview back: $(shell_eval "$panel_js")"
if panel_at; then
    click_icon 2
    wait_for 30 panel_hidden || fail "a middle click on the icon did not close the panel"
fi
click_icon 2
wait_for 50 panel_at || { sed "s/^/  tavlo2: /" "$work/tavlo2.log" >&2; fail "a middle click in the overview did not open the panel"; }
wait_for 30 overview_left || fail "a middle click opened the panel behind the overview"

# 4. With another window on the desktop (an xterm that writes down every key
#    it gets), the panel opened from the overview holds the keyboard: Escape
#    closes it and never reaches the xterm. Keys come from a virtual
#    keyboard inside the shell, like a real one.
click_icon 2
wait_for 30 panel_hidden || fail "a middle click on the icon did not close the panel"
start_key_sink 60x8+40+200
term_js='global.get_window_actors().filter(a=>a.meta_window.get_wm_class()=="XTerm").map(a=>a.meta_window.has_focus()).join()'
xterm_shown() { [ -n "$(shell_eval "$term_js" | tr -d '"')" ]; }
wait_for 100 xterm_shown || fail "the xterm did not show in the shell"
keyboard='(global._tavloKeys ??= imports.gi.Clutter.get_default_backend().get_default_seat().create_virtual_device(imports.gi.Clutter.InputDeviceType.KEYBOARD_DEVICE))'
# Pressed and released in one call: released in a later call, a key held
# past the repeat delay on a loaded machine repeats, and its repeats reach the
# window that has the keyboard once the panel is gone.
key() {
    EVAL_DEBUG=1 shell_eval "(()=>{const t=imports.gi.GLib.get_monotonic_time(); $keyboard.notify_keyval(t, $1, imports.gi.Clutter.KeyState.PRESSED); $keyboard.notify_keyval(t + 1000, $1, imports.gi.Clutter.KeyState.RELEASED); return 1;})()" >/dev/null
}
# A new virtual keyboard loses its first key: a Shift first.
key 0xffe1
focus_js='global.get_window_actors().filter(a=>a.meta_window.get_title()=="Tavlo" && a.visible).map(a=>a.meta_window.has_focus()).join()'
# The Tavlo of these rounds is the second one.
fail_round() { sed "s/^/  tavlo2: /" "$work/tavlo2.log" >&2; fail "$@"; }
for round in 1 2 3 4 5; do
    shell_eval 'Main.overview.show()' >/dev/null
    wait_for 30 overview_shown || fail_round "the overview did not come back (round $round)"
    sleep 0.5
    click_icon 2
    wait_for 50 panel_at || fail_round "a middle click in the overview did not open the panel (round $round)"
    wait_for 30 overview_left || fail_round "the panel opened behind the overview (round $round)"
    sleep 1 # the overview's closing and whatever focus change follows it
    echo "round $round: the panel focused $(shell_eval "$focus_js"), the xterm $(shell_eval "$term_js")"
    key 0xff1b
    wait_for 30 panel_hidden || fail_round "Escape did not close the panel opened from the overview with an xterm open (round $round; the panel focused: $(shell_eval "$focus_js"), the xterm: $(shell_eval "$term_js"))"
    [ ! -s "$typed" ] || fail_round "a key meant for the panel reached the xterm (round $round): $(od -c "$typed" | head -n2)"
done
echo "1 passed, 0 failed"
