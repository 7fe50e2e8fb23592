#!/usr/bin/env python3
"""An outside pixel watcher: starts a program and says when the screen first shows a colour.

    python3 bench/paint_watch.py --colour 2E7D4F --least 10000 [--runs N] [--env NAME=VALUE ...] \
        -- PROGRAM [ARGS...]

It knows nothing of the start probe (bench/start_probe.py) and watches another way, so that the
two can check each other: where the probe reads the whole screen again and again, this watcher
asks the X server to report every change (the DAMAGE extension on the root window, which
reports what any window draws) and reads only the part of the screen that changes have touched
so far, each time a change is reported. The time is taken from just before the program is
started to the read that first shows at least LEAST pixels of COLOUR (RGB hex), on the clock
of time.monotonic(). With --runs N the program is started N times, one after the other (each
ended before the next); each time is printed, then their median. The program's environment is
this one's (DISPLAY, DBUS_SESSION_BUS_ADDRESS, ...) with the --env settings added. The program is
ended once it has painted.
"""

import argparse
import ctypes
import ctypes.util
import os
import select
import statistics
import subprocess
import sys
import time


class _XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class _DamageNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("area", _XRectangle), ("geometry", _XRectangle)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", _DamageNotify), ("pad", ctypes.c_long * 24)]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def _library(name):
    path = ctypes.util.find_library(name)
    if not path:
        sys.exit(f"lib{name} is not installed")
    return ctypes.CDLL(path)


class Watcher:
    def __init__(self):
        self.x11 = _library("X11")
        self.damage = _library("Xdamage")
        x11 = self.x11
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        self.damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                      ctypes.POINTER(ctypes.c_int)]
        self.damage.XDamageCreate.restype = ctypes.c_ulong
        self.damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.damage.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("cannot open the X display")
        self.root = x11.XDefaultRootWindow(self.display)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not self.damage.XDamageQueryExtension(self.display, ctypes.byref(event_base), ctypes.byref(error_base)):
            sys.exit("the X server has no DAMAGE extension")
        self.notify = event_base.value  # XDamageNotify is the extension's first event
        self.fd = x11.XConnectionNumber(self.display)

    def count(self, box, rgb):
        """Pixels of `rgb` inside box = (x0, y0, x1, y1) of the root window."""
        x0, y0, x1, y1 = box
        image = self.x11.XGetImage(self.display, self.root, x0, y0, x1 - x0, y1 - y0, 0xFFFFFFFF, 2)
        if not image:
            return 0
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        self.x11.XFree(image.contents.data)
        self.x11.XFree(image)
        bgr = bytes((rgb & 255, (rgb >> 8) & 255, (rgb >> 16) & 255))
        return data.count(bgr + b"\x00") + data.count(bgr + b"\xff")

    def drain(self):
        event = _XEvent()
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, ctypes.byref(event))

    def time(self, command, env, rgb, least, most=20.0):
        """Seconds from just before `command` starts to the read that shows `least` pixels of
        `rgb`; None when that never comes within `most` seconds."""
        # Only the changes of this start count: those the server reports from here on.
        damage = self.damage.XDamageCreate(self.display, self.root, 0)  # XDamageReportRawRectangles
        self.x11.XSync(self.display, 0)
        self.drain()
        box = None
        event = _XEvent()
        start = time.monotonic()
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        painted = None
        try:
            while time.monotonic() - start < most and painted is None:
                if not self.x11.XPending(self.display):
                    select.select([self.fd], [], [], 0.05)
                changed = False
                while self.x11.XPending(self.display):
                    self.x11.XNextEvent(self.display, ctypes.byref(event))
                    if event.type != self.notify:
                        continue
                    area = event.damage.area
                    rect = (area.x, area.y, area.x + area.width, area.y + area.height)
                    box = rect if box is None else (min(box[0], rect[0]), min(box[1], rect[1]),
                                                    max(box[2], rect[2]), max(box[3], rect[3]))
                    changed = True
                if changed and box[2] > box[0] and box[3] > box[1] and self.count(box, rgb) >= least:
                    painted = time.monotonic() - start
        finally:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            self.damage.XDamageDestroy(self.display, damage)
            self.x11.XSync(self.display, 0)
            self.drain()
        return painted


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--colour", required=True, help="RGB hex of the colour to wait for, e.g. 2E7D4F")
    parser.add_argument("--least", type=int, required=True, help="how many pixels of it at least")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the program's environment")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        sys.exit("no program to start")
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY")
    env = dict(os.environ, **dict(pair.split("=", 1) for pair in args.env))
    watcher = Watcher()
    times = []
    for _ in range(args.runs):
        painted = watcher.time(command, env, int(args.colour, 16), args.least)
        print("never" if painted is None else f"{painted * 1000:.1f} ms", flush=True)
        if painted is not None:
            times.append(painted)
    if times:
        print(f"median {statistics.median(times) * 1000:.1f} ms of {len(times)}")
    return 0 if len(times) == args.runs else 1


if __name__ == "__main__":
    sys.exit(main())
