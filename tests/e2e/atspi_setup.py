"""Sets up Tavlo's demo through its panel the way a screen reader would
(AT-SPI), or checks that a new start shows that setup: the automatic
keep-awake's triggers and a watched application, the speakers chosen for a
sync, a display's calibration; and that a manual keep-awake did not last.

Run by settings_restart.sh with the session bus and Tavlo started; the
argument is "choose" or "check"."""
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
warnings.simplefilter("ignore", DeprecationWarning)
from gi.repository import Atspi  # noqa: E402

CHECKED = Atspi.StateType.CHECKED


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def walk(node, found, depth=0):
    if node is None or depth > 40:
        return
    found.append(node)
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), found, depth + 1)


def tavlo_app():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and "tavlo" in (app.get_name() or "").lower():
            return app
    return None


def find(role, name, tries=50):
    for _ in range(tries):
        found = []
        walk(tavlo_app(), found)
        for node in found:
            if node.get_role() == role and node.get_name() == name:
                return node
        time.sleep(0.2)
    fail(f"no {Atspi.role_get_name(role)} named {name!r}")


def act(node, action):
    names = [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]
    if action not in names:
        fail(f"{node.get_name()!r} cannot {action}: it offers {names}")
    Atspi.Action.do_action(node, names.index(action))


def checked(name, role=Atspi.Role.CHECK_BOX):
    return find(role, name).get_state_set().contains(CHECKED)


def wait_until(test, what, tries=50):
    for _ in range(tries):
        if test():
            return
        time.sleep(0.1)
    fail(what)


def tab(name):
    act(find(Atspi.Role.PAGE_TAB, name), "Press")


TRIGGERS = {"While an external display is connected": False, "While on power adapter": True,
            "While these apps run": True}
SPEAKERS = {"Built-in Speakers": False, "Desk DAC": True, "Kitchen": True}
CALIBRATED = "DELL U2723QE, low end"

for _ in range(100):
    if tavlo_app() is not None:
        break
    time.sleep(0.1)
else:
    fail("Tavlo does not show on the accessibility bus")

mode = sys.argv[1]
if mode == "choose":
    tab("Desk")
    for name, on in TRIGGERS.items():
        if on:
            act(find(Atspi.Role.CHECK_BOX, name), "Toggle")
            wait_until(lambda: checked(name), f"{name!r} did not switch on")
    act(find(Atspi.Role.CHECK_BOX, "Zoom"), "Toggle")
    wait_until(lambda: checked("Zoom"), "Zoom is not watched")
    act(find(Atspi.Role.RADIO_BUTTON, "30 minutes"), "Press")
    wait_until(lambda: checked("30 minutes", Atspi.Role.RADIO_BUTTON), "the keep-awake did not start")
    tab("Sound")
    for name, on in SPEAKERS.items():
        if on:
            act(find(Atspi.Role.CHECK_BOX, name), "Toggle")
            wait_until(lambda: checked(name), f"{name!r} is not ticked")
    act(find(Atspi.Role.PUSH_BUTTON, "Settings"), "Press")
    Atspi.Value.set_current_value(find(Atspi.Role.SLIDER, CALIBRATED), 20)
    wait_until(lambda: round(Atspi.Value.get_current_value(find(Atspi.Role.SLIDER, CALIBRATED))) == 20,
               "the calibration did not move")
elif mode == "check":
    tab("Desk")
    for name, on in TRIGGERS.items():
        if checked(name) != on:
            fail(f"{name!r} is {'off' if on else 'on'} after the restart")
    if not checked("Zoom"):
        fail("Zoom is no longer watched")
    if checked("OBS Studio"):
        fail("OBS Studio is watched, never ticked")
    if checked("30 minutes", Atspi.Role.RADIO_BUTTON):
        fail("the manual keep-awake lasted")
    tab("Sound")
    for name, on in SPEAKERS.items():
        if checked(name) != on:
            fail(f"the speaker {name!r} is {'not ' if on else ''}ticked after the restart")
    # Chosen again, not played.
    find(Atspi.Role.PUSH_BUTTON, "Sync Speakers")
    act(find(Atspi.Role.PUSH_BUTTON, "Settings"), "Press")
    low = round(Atspi.Value.get_current_value(find(Atspi.Role.SLIDER, CALIBRATED)))
    if low != 20:
        fail(f"the DELL's calibration starts at {low}, not 20")
else:
    fail(f"unknown mode {mode!r}")
print("ok")
