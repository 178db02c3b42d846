"""Reads Tavlo's panel the way a screen reader does, through AT-SPI: names,
states, actions and texts, a slider changed through the accessible value
interface, and the speaker ticks while a sync plays.

Run by accessibility.sh with the session bus and Tavlo started; the argument
is the tavlo program, for its sync command."""
import subprocess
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


def actions(node):
    return [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]


def act(node, action):
    names = actions(node)
    if action not in names:
        fail(f"{node.get_name()!r} cannot {action}: it offers {names}")
    Atspi.Action.do_action(node, names.index(action))


def press(node):
    act(node, "Press")


def texts(node):
    """The names of the labels under a node, in reading order."""
    found = []
    walk(node, found)
    return [n.get_name() for n in found[1:] if n.get_role() == Atspi.Role.LABEL]


def wait_until(test, what, tries=50):
    for _ in range(tries):
        if test():
            return
        time.sleep(0.1)
    fail(what)


def tavlo(*arguments):
    result = subprocess.run([sys.argv[1], *arguments], capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        fail(f"tavlo {' '.join(arguments)} failed: {result.stderr}")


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
# The value with its unit, which the value interface cannot carry.
description = find(Atspi.Role.SLIDER, "Kitchen").get_description()
if description != "Volume, 55 percent":
    fail(f"Kitchen's slider is described as {description!r}")

# The card's texts, and a button offers only what it does.
speakers = texts(find(Atspi.Role.PANEL, "Multi-Speaker"))
if speakers[-1:] != ["Plays the same audio on every selected speaker. Bluetooth trails wired by ~150 ms — "
                     "group wired speakers for tight sync."]:
    fail(f"the Multi-Speaker card reads {speakers}")
if actions(find(Atspi.Role.PUSH_BUTTON, "Settings")) != ["Press", "SetFocus"]:
    fail(f"Settings offers {actions(find(Atspi.Role.PUSH_BUTTON, 'Settings'))}")

# While a sync plays the ticks are disabled for every input, a screen
# reader's included.
tavlo("sync", "desk", "kitchen")
find(Atspi.Role.PUSH_BUTTON, "Stop Sync")
kitchen_tick = find(Atspi.Role.CHECK_BOX, "Kitchen")
for state in (Atspi.StateType.ENABLED, Atspi.StateType.SENSITIVE, Atspi.StateType.FOCUSABLE):
    if has_state(kitchen_tick, state):
        fail(f"Kitchen's tick reads {Atspi.StateType(state).value_nick} during a sync")
if not has_state(kitchen_tick, Atspi.StateType.CHECKED):
    fail("Kitchen's tick does not read as ticked during the sync")
act(kitchen_tick, "Toggle")
time.sleep(0.5)
if not has_state(find(Atspi.Role.CHECK_BOX, "Kitchen"), Atspi.StateType.CHECKED):
    fail("a screen reader unticked Kitchen during a sync")
if texts(find(Atspi.Role.PANEL, "Multi-Speaker"))[-1:] != ["Playing on 2 speakers at once."]:
    fail(f"the sync's outcome is not read: {texts(find(Atspi.Role.PANEL, 'Multi-Speaker'))}")
tavlo("sync", "off")
wait_until(lambda: has_state(find(Atspi.Role.CHECK_BOX, "Kitchen"), Atspi.StateType.ENABLED),
           "Kitchen's tick stays disabled after the sync")

# Pressing a tab through its action; the Desk tab's button reads as one.
press(find(Atspi.Role.PAGE_TAB, "Desk"))
lock = find(Atspi.Role.PUSH_BUTTON, "Lock Keyboard")
if not has_state(lock, Atspi.StateType.FOCUSABLE):
    fail("Lock Keyboard cannot take the focus")
if not has_state(find(Atspi.Role.PAGE_TAB, "Desk"), Atspi.StateType.SELECTED):
    fail("the Desk tab did not become selected")
find(Atspi.Role.RADIO_BUTTON, "30 minutes")

# The battery's figures, label with value; the Sound tab's controls are gone
# with the tab.
battery = texts(find(Atspi.Role.PANEL, "Battery"))
if battery != ["Charging · 87%", "Health: 91%", "Cycles: 212", "Power: 18.3 W", "Temp: 31°C"]:
    fail(f"the Battery card reads {battery}")
if texts(find(Atspi.Role.PANEL, "Keep Awake")) != ["Off — your computer may sleep when idle."]:
    fail(f"the Keep Awake card reads {texts(find(Atspi.Role.PANEL, 'Keep Awake'))}")
if any(n.get_name() == "Sync Speakers" for n in nodes()):
    fail("the hidden Sound tab is still in the tree")

# Blackout says whether it is on.
press(find(Atspi.Role.PAGE_TAB, "Screens"))
blackout = find(Atspi.Role.CHECK_BOX, "Blackout Secondary")
if has_state(blackout, Atspi.StateType.CHECKED):
    fail("Blackout reads as on before it was pressed")
press(blackout)
wait_until(lambda: has_state(find(Atspi.Role.CHECK_BOX, "Blackout Secondary"), Atspi.StateType.CHECKED),
           "Blackout does not read as on once pressed")
press(find(Atspi.Role.CHECK_BOX, "Blackout Secondary"))
print("ok")
