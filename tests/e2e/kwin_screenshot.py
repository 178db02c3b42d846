#!/usr/bin/python3
"""Saves KWin's active screen as a PNG through its ScreenShot2 call (KWin
answers only when started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1).
Usage: kwin_screenshot.py FILE.png"""
import os
import sys

import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib

out = sys.argv[1]
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
read_end, write_end = os.pipe()
fds = Gio.UnixFDList.new_from_array([write_end])
reply, _ = bus.call_with_unix_fd_list_sync(
    "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureActiveScreen",
    GLib.Variant("(a{sv}h)", ({"include-cursor": GLib.Variant("b", False)}, 0)),
    GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds, None)
os.close(write_end)  # KWin holds its own copy; the end of its writing ends the file
info = reply.unpack()[0]
data = bytearray()
with os.fdopen(read_end, "rb") as pipe:
    while chunk := pipe.read(1 << 16):
        data += chunk
width, height, stride, fmt = info["width"], info["height"], info["stride"], info["format"]
# QImage::Format_ARGB32(_Premultiplied) or RGB32: BGRA bytes in memory.
if fmt not in (4, 5, 6):
    sys.exit(f"unexpected image format {fmt}")
rgba = bytearray(width * height * 4)
for y in range(height):
    row = data[y * stride:y * stride + width * 4]
    rgba[y * width * 4:(y + 1) * width * 4] = row
    line = memoryview(rgba)[y * width * 4:(y + 1) * width * 4]
    line[0::4], line[2::4] = row[2::4], row[0::4]
    if fmt == 4:
        line[3::4] = b"\xff" * width
GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(rgba)), GdkPixbuf.Colorspace.RGB, True, 8,
                                width, height, width * 4).savev(out, "png", [], [])
