#!/usr/bin/env python3
"""Checks the udev rule that opens DDC/CI buses to the seat's user against a
table of devices as udev sees them: the device and its parents, each with its
subsystem, kernel name and attributes. The rule must tag the I2C nodes of
display adapters for uaccess and no other device.

udev itself cannot be asked here (`udevadm test` needs the device in /sys), so
this applies udev's matching to the table: SUBSYSTEM and KERNEL match the
device; the ATTRS keys of one rule must all match on one device of the chain;
values are shell globs. A key this does not know fails the test."""
import fnmatch
import re
import sys

KEY = re.compile(r'\s*([A-Z]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|=|:=)\s*"([^"]*)"\s*(?:,|$)')


def parse(path):
    rules = []
    for number, line in enumerate(open(path), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        keys, at = [], 0
        while at < len(line):
            m = KEY.match(line, at)
            if not m:
                sys.exit(f"{path}:{number}: cannot read {line[at:]!r}")
            keys.append(m.groups())
            at = m.end()
        rules.append((number, keys))
    return rules


def matches(keys, chain):
    device = chain[0]
    attrs = []
    for name, arg, op, value in keys:
        if op not in ("==", "!="):
            continue
        if name == "SUBSYSTEM":
            hit = fnmatch.fnmatchcase(device["subsystem"], value)
        elif name == "KERNEL":
            hit = fnmatch.fnmatchcase(device["kernel"], value)
        elif name == "ATTRS" and op == "==":
            attrs.append((arg, value))
            continue
        else:
            sys.exit(f"unknown match key {name}{op}")
        if hit != (op == "=="):
            return False
    if not attrs:
        return True
    return any(all(a in d["attrs"] and fnmatch.fnmatchcase(d["attrs"][a], v) for a, v in attrs) for d in chain)


def tags(rules, chain):
    found = set()
    for _, keys in rules:
        if matches(keys, chain):
            for name, arg, op, value in keys:
                if name == "TAG" and op == "+=":
                    found.add(value)
                elif op in ("=", "+=", ":=") and name != "TAG":
                    sys.exit(f"the rule assigns {name}: only a uaccess tag is expected")
    return found


def node(kernel):
    return {"subsystem": "i2c-dev", "kernel": kernel, "attrs": {"name": "adapter"}}


def adapter(kernel, name):
    return {"subsystem": "i2c", "kernel": kernel, "attrs": {"name": name}}


def pci(cls, address="0000:00:02.0"):
    return {"subsystem": "pci", "kernel": address, "attrs": {"class": cls, "vendor": "0x8086"}}


connector = {"subsystem": "drm", "kernel": "card0-DP-1", "attrs": {"status": "connected"}}
platform = {"subsystem": "platform", "kernel": "i2c_designware.1", "attrs": {}}
usb = {"subsystem": "usb", "kernel": "1-2:1.0", "attrs": {"bInterfaceClass": "03"}}

# (what, the device and its parents, tagged for uaccess)
TABLE = [
    ("a VGA controller's DDC bus", [node("i2c-3"), adapter("i2c-3", "i915 gmbus dpb"), pci("0x030000")], True),
    ("a DisplayPort AUX bus under a connector", [node("i2c-7"), adapter("i2c-7", "AMDGPU DM aux hw bus 0"),
                                                 connector, pci("0x030000", "0000:03:00.0")], True),
    ("another display controller's bus", [node("i2c-9"), adapter("i2c-9", "nvkm"), pci("0x038000")], True),
    ("a 3D controller (no outputs)", [node("i2c-4"), adapter("i2c-4", "nvidia"), pci("0x030200")], False),
    ("the SMBus (memory, sensors)", [node("i2c-0"), adapter("i2c-0", "SMBus I801"), pci("0x0c0500", "0000:00:1f.4")], False),
    ("a touchpad's bus", [node("i2c-1"), adapter("i2c-1", "Synopsys DesignWare"), platform, pci("0x118000")], False),
    ("a USB I2C bridge", [node("i2c-12"), adapter("i2c-12", "CP2112 SMBus Bridge"), usb], False),
    ("the graphics card itself", [{"subsystem": "drm", "kernel": "card0", "attrs": {}}, pci("0x030000")], False),
    ("a display adapter's device that is no I2C node",
     [{"subsystem": "i2c", "kernel": "i2c-3", "attrs": {"name": "x"}}, pci("0x030000")], False),
]

rules = parse(sys.argv[1])
failed = 0
for what, chain, expected in TABLE:
    got = "uaccess" in tags(rules, chain)
    if got != expected:
        failed += 1
        print(f"FAIL: {what}: {'tagged' if got else 'not tagged'}, expected {'tagged' if expected else 'not tagged'}")
print(f"{len(TABLE) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
