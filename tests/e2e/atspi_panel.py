"""Reads Tavlo's panel the way a screen reader does, through AT-SPI, and
changes a slider through the accessible value interface.

Run by accessibility.sh with the session bus and Tavlo started."""
import sys
import warnings
import time

import gi

gi.require_version("Atspi", "2.0")
# Older names of the Action calls still work, with a warning on each.
warnings.simplefilter("ignore", DeprecationWarning)
from gi.repository import Atspi  # noqa: E402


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


def nodes():
    app = tavlo_app()
    found = []
    walk(app, found)
    return found


def find(roles, name, tries=50):
    roles = roles if isinstance(roles, tuple) else (roles,)
    for _ in range(tries):
        for node in nodes():
            if node.get_role() in roles and node.get_name() == name:
                return node
        time.sleep(0.2)
    seen = sorted({(n.get_role_name(), n.get_name()) for n in nodes() if n.get_name()})
    fail(f"no {Atspi.role_get_name(roles[0])} named {name!r}; the panel shows {seen}")


def value_of(node):
    return Atspi.Value.get_current_value(node)


def has_state(node, state):
    return node.get_state_set().contains(state)


def press(node):
    for i in range(Atspi.Action.get_n_actions(node)):
        if Atspi.Action.get_action_name(node, i) == "Press":
            Atspi.Action.do_action(node, i)
            return
    fail(f"{node.get_name()!r} cannot be pressed")


for _ in range(100):
    if tavlo_app() is not None:
        break
    time.sleep(0.1)
else:
    fail("Tavlo does not show on the accessibility bus")

# The tab bar: Sound selected, the others not.
sound = find(Atspi.Role.PAGE_TAB, "Sound")
if not has_state(sound, Atspi.StateType.SELECTED):
    fail("the Sound tab is not selected")
if has_state(find(Atspi.Role.PAGE_TAB, "Desk"), Atspi.StateType.SELECTED):
    fail("the Desk tab reads as selected")
find(Atspi.Role.PUSH_BUTTON, "Settings")

# A speaker's slider: its name, and its value in percent as the row prints it.
kitchen = find(Atspi.Role.SLIDER, "Kitchen")
maximum = Atspi.Value.get_maximum_value(kitchen)
if round(value_of(kitchen)) != 30 or maximum != 100:
    fail(f"Kitchen reads {value_of(kitchen)} of {maximum}, not 30 of 100")
find(Atspi.Role.CHECK_BOX, "Kitchen")

# Setting the value moves the model. The slider reads the model's volume
# back, and falls back to it when the model keeps its own.
Atspi.Value.set_current_value(kitchen, 55)
for _ in range(50):
    if round(value_of(find(Atspi.Role.SLIDER, "Kitchen"))) == 55:
        break
    time.sleep(0.1)
else:
    fail(f"Kitchen reads {value_of(kitchen)} after it was set to 55")
# Desk DAC prints 44%: the float nearest 0.45 is a little less.
if round(value_of(find(Atspi.Role.SLIDER, "Desk DAC"))) != 44:
    fail("setting Kitchen moved Desk DAC")

# Pressing a tab through its action; the Desk tab's button reads as one.
press(find(Atspi.Role.PAGE_TAB, "Desk"))
lock = find(Atspi.Role.PUSH_BUTTON, "Lock Keyboard")
if not has_state(lock, Atspi.StateType.FOCUSABLE):
    fail("Lock Keyboard cannot take the focus")
if not has_state(find(Atspi.Role.PAGE_TAB, "Desk"), Atspi.StateType.SELECTED):
    fail("the Desk tab did not become selected")
find(Atspi.Role.RADIO_BUTTON, "30 minutes")
print("ok")
