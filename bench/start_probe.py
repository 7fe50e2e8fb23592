#!/usr/bin/env python3
"""The start probe: the client's login page and its restored start against a bare Qt window.

    sudo python3 bench/start_probe.py [--build build-release [...]] [--rounds 8] [--wm both]
        [--bus own] [--watcher] [--records 100000] [--mappings N] [--shots DIR] [--login-only]

Runs as root (it reads the kernel's page tables) with Xvfb, openbox, xprop, xdotool, dbus-daemon
and openssl installed, on build folders that hold moss_tally, moss_service, bench_bare_window,
bench_saved_session and bench_stall_probe (cmake --build build-release --target moss_tally
moss_service bench_bare_window bench_saved_session bench_stall_probe). It starts its own X servers
(Xvfb, 24 bits, 1920x1080): one without a window manager, where a window maps at once where it
asks, and one with openbox, which frames and places it; every start gets a session bus of its own
(a dbus-daemon of the system's session configuration, started before it as a desktop's runs), and
a client beside the measured one shares the measured one's bus. The service runs over TLS with a
certificate authority of the probe's own, which the client trusts through MOSS_TALLY_CA_FILE, as
scripts/run starts them. Rounds are interleaved (per build: without a window manager the bare
window and the login page; under openbox the bare window, login, beside, restored, year); medians
are printed with the targets beside them, PASS or FAIL, and the probe exits 1 on a miss. Several
build folders (--build A B) take turns within each round, so that a change is measured against
its base under the same load on the machine; the targets are checked on the last one, and its
login page is held to the first one's of the same rounds. Every build's programs and libraries are
read once first, so that all are as warm in the page cache as an installed program.

Per start:
- painted: from the process's start to the first read of the X server's screen that shows the
  page's own content (not a window being mapped, nor a request leaving): the bare window's text,
  the login page's 登录 button, the home's week chart of expenses. Every start is timed alike: the
  whole screen is read over shared memory (MIT-SHM) again and again from the start, with nothing
  looked up before or between the reads (the window is looked up once it has painted); the root
  window is a grey no page draws in, and what the screen showed of the colour before the start
  (another client beside it) is not counted. With --watcher, each round also starts the bare window
  and the login page once more under an outside watcher (bench/paint_watch.py: a program of its
  own, woken by the X server's reports of what changed on the screen, reading only that, with
  nothing preloaded into the client), and the probe's medians are held to the watcher's;
- memory: the process's resident pages as a machine that runs nothing but the client counts them,
  once the start has settled (a second without a new log line or a turn of the event loop, at
  most 6 s): each page is divided among the processes of the client's group that map it (the
  client, its helper processes and the X server, which holds the MIT-SHM images of its windows),
  as the kernel divides pages for PSS, and no other process counts, so the figure does not move
  with what else the machine runs. It reads the page tables (/proc/<pid>/pagemap,
  /proc/kpageflags), so the probe runs as root. PSS and USS (Private_Clean + Private_Dirty) are
  printed beside it, with the CJK font files and the libraries that only some screens need;
- beside: the login page again while another client stands on its own login page beside it (at
  BESIDE_GEOMETRY): its memory before and after the first key is the login page's alone;
- per mapping (/proc/<pid>/smaps, summed per file name, anonymous memory as [heap] and [anon]): the
  counted memory, PSS, USS and dirty private pages; --mappings N prints the N largest;
- turns of the event loop: the stall probe (bench/stall_probe.cpp, preloaded into every program)
  notes each turn of the GUI thread's event loop; the longest from the start to the first paint
  and to the settled page are printed for every run;
- first touch: once the login page has settled, its ground is clicked and a digit typed; the
  longest turn of the event loop until the process is quiet again and the memory then are printed;
- first taps: once a restored start has settled, one tab is clicked and the longest turn of the
  event loop until the process is quiet again is printed for every run: AI on the empty account;
  on the account with a year of records (--records of them), the statistics are first switched to
  the year (its period menu, then 按年), and 记账 is tapped once that has been quiet for a second,
  as a user would, whether or not the year's records have all come by then;
- restored start: the requests sent (from the log) and any sent more than once.

Targets (the login page against the bare window of the same rounds, with and without a window
manager): the login page paints within 2x the bare window, and within the first build's time when
several are measured; under openbox it holds at most 42 MiB after the first click and key; beside
another client its memory is the same (within 0.5 MiB); the restored home paints within 250 ms and
holds at most 50 MiB (medians); in every run no turn of the event loop of the first click and key
on the login page, of a restored start up to the settled home, or of the first tap is over 50 ms;
with --watcher, the probe's painted medians are within 10 % of the outside watcher's.
"""

import argparse
import ctypes
import ctypes.util
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import ssl
import sqlite3
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

PHONE = "13800138000"
# The password goes as its SHA-256 hex, as the client sends it.
PASSWORD_HASH = hashlib.sha256("Probe-Passw0rd".encode()).hexdigest()
SCREEN_LIBRARIES = ("Qt6Charts", "libzip", "Qt6Multimedia", "Qt6WebSockets", "xlsxwriter", "moss_stats",
                    "moss_workbook", "moss_audio", "gssapi_krb5", "libcrypto")


class Output:
    """Collects a process's output lines with the time each arrived."""

    def __init__(self, stream):
        self.lines = []
        self.last = time.monotonic()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            now = time.monotonic()
            self.lines.append((now, raw.decode("utf-8", "replace")))
            self.last = now


# The starts of each round: the floor, the login page, the login page again with another client
# running beside it, the restored home of an empty account and that of an account with a year of
# records. Without a window manager, only the floor and the login page.
KINDS = ("bare", "login", "beside", "restored", "year")
WINDOW_MANAGERS = ("none", "openbox")
KINDS_UNDER = {"none": ("bare", "login"), "openbox": KINDS}
# What is done once a start has settled, in turn: the login page is touched (a click on its ground,
# then a key); the empty account's home is tapped on AI; the home with a year of records is
# switched to the year's statistics and then tapped on 记账.
ACTIONS = {"login": ("touched",), "beside": ("touched",), "restored": ("tapped",),
           "year": ("period menu", "year view", "tapped")}
TAPS = {"restored": "AI", "year": "记账"}
TARGETS = {
    ("none", "login"): (("painted x", 2.0, "x the bare window"), ("painted base", 1.0, "x the first build's")),
    ("openbox", "login"): (("painted x", 2.0, "x the bare window"), ("painted base", 1.0, "x the first build's"),
                           ("memory touched", 42.0, "MiB"), ("touch", 50.0, "ms")),
    ("openbox", "beside"): (("same", 0.5, "MiB"), ("touch", 50.0, "ms")),
    ("openbox", "restored"): (("painted", 250.0, "ms"), ("memory", 50.0, "MiB"), ("turn", 50.0, "ms"),
                              ("tap", 50.0, "ms")),
    ("openbox", "year"): (("turn", 50.0, "ms"), ("tap", 50.0, "ms")),
}
TARGET_NAMES = {"painted x": "painted", "painted base": "painted (medians of the same rounds)",
                "painted": "painted (median)", "memory": "memory (median)",
                "memory touched": "memory after the first click and key (median)",
                "same": "memory, before and after the first key, apart from the login page's alone (medians)",
                "turn": "longest turn of the event loop to the settled page (every run)",
                "tap": "longest turn of the first tap (every run)",
                "touch": "longest turn of the first click and key (every run)",
                "watcher": "painted, apart from the outside watcher's (medians)"}
# The probe's painted times against the outside watcher's (bench/paint_watch.py, --watcher), each
# the median of its own starts of the same rounds: at most this far apart.
WATCHER_APART = 0.10
SCREEN_SIZE = "1920x1080x24"
# Where the login page is clicked, from the window's top left: the page's ground above its fields.
TOUCH_AT = (40, 40)
# Where the client beside the measured one stands (it does not cover the measured one's window).
BESIDE_GEOMETRY = "420x860+1480+0"
# A pixel of each page's own content, as (colour, how many such pixels at least): the bare window's
# black text, the login page's 登录 button, the home's week chart of expenses (its line and points,
# drawn once the statistics have come).
PAINTED = {"bare": (0x000000, 30), "login": (0x2E7D4F, 10000), "beside": (0x2E7D4F, 10000),
           "restored": (0xE57373, 500),
           "year": (0xE57373, 500)}
# The home's tab bar, a row of six tabs centred at the window's foot: the centre of each tapped tab
# from the window's middle, and from its bottom edge.
TAB_CENTRE = {"记账": -143, "AI": 19}
TAB_FOOT = 39
# The statistics tab's period pill (it names the period shown, 周 at first), from the window's top
# left, and the year's entry of the menu it opens.
PERIOD_PILL = (60, 135)
YEAR_ENTRY = (62, 295)
YEAR_PHONE = "13800138001"
# Every start has a session bus of its own (--bus none: no bus at all).
BUSES = True
STALL_PROBE = None


class _Funcs(ctypes.Structure):
    _fields_ = [(n, ctypes.c_void_p)
                for n in ("create_image", "destroy_image", "get_pixel", "put_pixel", "sub_image", "add_pixel")]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("f", _Funcs)]


class _ShmInfo(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                ("readOnly", ctypes.c_int)]


# The root window's colour while the probe runs: a grey that no page's own content is drawn in, so
# that an empty screen holds no pixel of any predicate's colour.
ROOT_GREY = 0x7F7F7F


class XScreen:
    """Reads the X server's screen (the root window) as 32-bit BGRX pixels: the whole screen at once
    over shared memory (MIT-SHM), or a rectangle of it."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        for name in ("XDefaultScreen", "XDisplayWidth", "XDisplayHeight", "XDefaultDepth"):
            getattr(self.x11, name).restype = ctypes.c_int
        self.x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
        for name in ("XDisplayWidth", "XDisplayHeight", "XDefaultDepth"):
            getattr(self.x11, name).argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XDefaultVisual.restype = ctypes.c_void_p
        self.x11.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        self.x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            sys.exit(f"cannot open the X display {display}")
        self.root = self.x11.XDefaultRootWindow(self.display)
        number = self.x11.XDefaultScreen(self.display)
        self.width = self.x11.XDisplayWidth(self.display, number)
        self.height = self.x11.XDisplayHeight(self.display, number)
        self.x11.XSetWindowBackground(self.display, self.root, ROOT_GREY)
        self.x11.XClearWindow(self.display, self.root)
        self.x11.XSync(self.display, 0)
        self._shm_image = None
        try:
            self._attach(number)
        except (OSError, AttributeError):
            self._shm_image = None

    def _attach(self, number):
        xext = ctypes.CDLL(ctypes.util.find_library("Xext"))
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        xext.XShmCreateImage.restype = ctypes.POINTER(_XImage)
        xext.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                         ctypes.c_void_p, ctypes.POINTER(_ShmInfo), ctypes.c_uint, ctypes.c_uint]
        xext.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.POINTER(_ShmInfo)]
        xext.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XImage), ctypes.c_int,
                                      ctypes.c_int, ctypes.c_ulong]
        libc.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
        libc.shmat.restype = ctypes.c_void_p
        libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
        self._info = _ShmInfo()
        image = xext.XShmCreateImage(self.display, self.x11.XDefaultVisual(self.display, number),
                                     self.x11.XDefaultDepth(self.display, number), 2, None,
                                     ctypes.byref(self._info), self.width, self.height)
        if not image or image.contents.bits_per_pixel != 32:
            return
        size = image.contents.bytes_per_line * image.contents.height
        self._info.shmid = libc.shmget(0, size, 0o1000 | 0o600)  # IPC_PRIVATE, IPC_CREAT
        if self._info.shmid < 0:
            return
        self._info.shmaddr = libc.shmat(self._info.shmid, None, 0)
        libc.shmctl(self._info.shmid, 0, None)  # IPC_RMID: gone once both sides detach
        image.contents.data = ctypes.cast(self._info.shmaddr, ctypes.POINTER(ctypes.c_char))
        self._info.readOnly = 0
        if not xext.XShmAttach(self.display, ctypes.byref(self._info)):
            return
        self.x11.XSync(self.display, 0)
        self._xext, self._size, self._shm_image = xext, size, image

    def whole(self):
        """The whole screen, every pixel read in one request."""
        if self._shm_image is None:
            return self.grab(0, 0, self.width, self.height)
        if not self._xext.XShmGetImage(self.display, self.root, self._shm_image, 0, 0, 0xFFFFFFFF):
            return b""
        return ctypes.string_at(self._info.shmaddr, self._size)

    def grab(self, x, y, w, h):
        image = self.x11.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return b""
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        self.x11.XFree(image.contents.data)
        self.x11.XFree(image)
        return data


class XServer:
    """An X server of the probe's own (Xvfb, 24 bits), with openbox as its window manager or with
    none: a window then maps at once, undecorated, where the client asks."""

    def __init__(self, wm):
        self.wm = wm
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN_SIZE,
                                         "-nolisten", "tcp"], pass_fds=(write,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                sys.exit("Xvfb did not start")
            number += chunk
        os.close(read)
        self.pid = self.process.pid
        self.env = {"DISPLAY": ":" + number.decode().strip()}
        self.manager = None
        if wm == "openbox":
            self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, **self.env),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 20
            while "window id" not in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                    env=dict(os.environ, **self.env), stdout=subprocess.PIPE,
                                                    stderr=subprocess.DEVNULL, text=True).stdout:
                if time.monotonic() > deadline:
                    self.stop()
                    sys.exit("openbox did not start")
                time.sleep(0.05)
        self.screen = XScreen(self.env["DISPLAY"])

    def stop(self):
        for process in (self.manager, self.process):
            if process:
                stop(process)


class SessionBus:
    """A session bus of its own (dbus-daemon with the system's session configuration), as a
    desktop runs one before it starts a program; what the bus started on demand (the
    accessibility bus, say) ends with it."""

    def __init__(self):
        env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "DBUS_SESSION_BUS_ADDRESS")}
        printed = subprocess.run(["dbus-daemon", "--session", "--fork", "--nopidfile", "--print-address=1",
                                  "--print-pid=1"], env=env, stdout=subprocess.PIPE, text=True, check=True)
        self.address, pid = printed.stdout.split()[:2]
        self.pid = int(pid)

    def stop(self):
        for pid in [*children_of(self.pid), self.pid]:
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass


def colour_count(data, rgb):
    """How many 32-bit BGRX pixels of `data` are exactly `rgb` (the X byte is the server's padding, 0
    or 255)."""
    bgr = bytes(((rgb & 255), (rgb >> 8) & 255, (rgb >> 16) & 255))
    return data.count(bgr + b"\x00") + data.count(bgr + b"\xff")


def window_of(pid, env):
    """The geometry (x, y, width, height) of the process's visible window, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
    if not found:
        return None
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
    if not {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
        return None
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def rollup_mib(pid):
    """PSS and USS of the whole process."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                fields[parts[0][:-1]] = int(parts[1]) / 1024.0
    return fields.get("Pss", 0.0), fields.get("Private_Clean", 0.0) + fields.get("Private_Dirty", 0.0)


def mapping_mib(pid):
    """PSS, USS and dirty private pages (MiB) per mapped file name; anonymous memory as [heap] (the
    brk heap) and [anon] (every other anonymous mapping, malloc's arenas and large blocks among them)."""
    shares = {}
    current = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            first = line.split(None, 1)[0]
            if re.match(r"^[0-9a-f]+-[0-9a-f]+$", first):
                parts = line.split(None, 5)
                name = parts[5].strip() if len(parts) == 6 else ""
                if name.startswith("/"):
                    name = os.path.basename(name)
                elif name not in ("[heap]", "[stack]"):
                    name = "[anon]" if not name else name
                current = shares.setdefault(name, [0.0, 0.0, 0.0])
            elif current is not None and first in ("Pss:", "Private_Clean:", "Private_Dirty:"):
                kib = int(line.split()[1]) / 1024.0
                if first == "Pss:":
                    current[0] += kib
                else:
                    current[1] += kib
                    if first == "Private_Dirty:":
                        current[2] += kib
    return shares


PAGE = os.sysconf("SC_PAGE_SIZE")
PFN_MASK = (1 << 55) - 1
ZERO_PAGE_FLAG = 1 << 24


def children_of(pid):
    """Every process started by `pid`, its helpers and theirs."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for child, its_parent in parents.items():
            if its_parent == parent:
                found.append(child)
                frontier.append(child)
    return found


def vmas(pid):
    """The process's mappings as (start, end, name, file identity); the identity (device and
    inode) is None for anonymous memory."""
    found = []
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            parts = line.split(None, 5)
            name = parts[5].strip() if len(parts) == 6 else ""
            if name in ("[vsyscall]", "[vvar]", "[vdso]"):
                continue
            start, end = (int(x, 16) for x in parts[0].split("-"))
            identity = (parts[3], parts[4]) if parts[4] != "0" else None
            if name.startswith("/"):
                name = os.path.basename(name)
            elif name not in ("[heap]", "[stack]"):
                name = "[anon]" if not name else name
            found.append((start, end, name, identity))
    return found


def frames(pid, only=None):
    """The physical frames of the process's resident pages, with the name of the mapping of each
    (as mapping_mib names them); a frame mapped twice by the process is listed twice. With `only`
    (a set of file identities), the pages of those files alone."""
    found = []
    with open(f"/proc/{pid}/pagemap", "rb", buffering=0) as pagemap:
        for start, end, name, identity in vmas(pid):
            if only is not None and identity not in only:
                continue
            raw = os.pread(pagemap.fileno(), (end - start) // PAGE * 8, start // PAGE * 8)
            for (entry,) in struct.iter_unpack("<Q", raw):
                if entry >> 63 and entry & PFN_MASK:
                    found.append((entry & PFN_MASK, name))
    return found


def memory_mib(pid, server):
    """The client's memory as a machine that runs nothing but the client counts it: each resident
    page of the process is divided among the processes of its group that map it (the client, the
    helper processes it started and the X server, which holds the MIT-SHM images of its windows), as
    the kernel divides pages for PSS; no other process of the machine counts, so the figure does
    not move with what else runs beside the client (another client, other programs' tests).
    Returns the total and the figure per mapping name, in MiB, or None where the kernel's page
    tables are not readable (not root)."""
    try:
        own = frames(pid)
        members = [pid, *children_of(pid), server]
        group = {}
        for member in members:
            try:
                for frame, _ in (own if member == pid else frames(member)):
                    group[frame] = group.get(frame, 0) + 1
            except OSError:
                if member == pid:
                    raise
        flags = open("/proc/kpageflags", "rb", buffering=0)
    except (OSError, ValueError):
        return None
    total, per_name = 0.0, {}
    with flags:
        for frame, name in own:
            (flag,) = struct.unpack("<Q", os.pread(flags.fileno(), 8, frame * 8))
            if flag & ZERO_PAGE_FLAG:
                continue
            share = 1.0 / group[frame]
            total += share
            per_name[name] = per_name.get(name, 0.0) + share
    scale = PAGE / (1024.0 * 1024.0)
    return total * scale, {name: pages * scale for name, pages in per_name.items()}


def mapped(pid):
    files = set()
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            parts = line.split(None, 5)
            if len(parts) == 6 and parts[5].startswith("/"):
                files.add(parts[5].strip())
    objects = sorted(p for p in files if re.search(r"\.so(\.|$)", p))
    fonts = sorted(os.path.basename(p) for p in files if re.search(r"CJK|wqy", p))
    screen = sorted({name for name in SCREEN_LIBRARIES for p in objects if name in p})
    return objects, fonts, screen


def turns_between(path, start, end):
    """The turns of the event loop the stall probe noted (start and end, seconds after `start`)
    that end after `start` and begin before `end`."""
    found = []
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2:
                    begin, finish = float(parts[0]) - start, float(parts[1]) - start
                    if finish > 0 and begin < end - start:
                        found.append((begin, finish))
    except OSError:
        pass
    return found


def longest(turns):
    return max((finish - begin for begin, finish in turns), default=0.0)


def settle(out, probe_file, most):
    """Waits until the process has been quiet for a second (no new output line and no turn of its
    event loop of 2 ms or more), at most `most` seconds."""
    deadline = time.monotonic() + most
    time.sleep(1.0)
    while time.monotonic() < deadline:
        noted = os.path.getmtime(probe_file) if probe_file and os.path.exists(probe_file) else 0.0
        last = max(out.last, noted - time.time() + time.monotonic())
        if time.monotonic() - last >= 1.0:
            break
        time.sleep(0.1)


def found_window(pid, env, most=5.0):
    """The geometry of the process's window, looked up until it is found (at most `most` seconds)."""
    deadline = time.monotonic() + most
    while time.monotonic() < deadline:
        geometry = window_of(pid, env)
        if geometry is not None:
            return geometry
        time.sleep(0.02)
    return None


def counted_memory(pid, server):
    """memory_mib without the probe's own library, which is no part of the client."""
    counted = memory_mib(pid, server)
    if counted is None:
        sys.exit("the page tables are not readable (/proc/<pid>/pagemap): run the probe as root")
    memory, per_name = counted
    memory -= per_name.pop(os.path.basename(STALL_PROBE or "-"), 0.0)
    return memory, per_name


def run_once(server, command, env, kind, shots=None, actions=(), bus=None):
    """One start of `command` on `server` (an XServer), timed and counted as the module's
    docstring says; `actions` are (name, action) pairs done in turn on the settled window, each
    timed by the longest turn of the event loop until the process is quiet again. The start has a
    session bus of its own unless `bus` (a SessionBus another start shares) is given, or the probe
    runs without buses."""
    screen = server.screen
    env = dict(env, **server.env)
    own_bus = SessionBus() if bus is None and BUSES else None
    if bus or own_bus:
        env["DBUS_SESSION_BUS_ADDRESS"] = (bus or own_bus).address
    else:
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    try:
        return _run_once(server, screen, command, env, kind, shots, actions)
    finally:
        if own_bus:
            own_bus.stop()


def _run_once(server, screen, command, env, kind, shots, actions):
    probe_file = None
    if STALL_PROBE:
        probe_file = tempfile.mktemp(prefix="stalls_", suffix=".txt")
        env = dict(env, LD_PRELOAD=STALL_PROBE, STALL_PROBE_FILE=probe_file)
    colour, least = PAINTED[kind]
    # What the screen shows of the colour before the start (another client's window beside it),
    # once the last start's window has gone.
    least += steady_count(screen, colour)
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = Output(process.stdout)
    painted = None
    deadline = start + 20
    # Every start is timed alike: the whole screen is read, over and over, from the process's start
    # until the page's own content shows; nothing is looked up before or between the reads.
    while time.monotonic() < deadline:
        data = screen.whole()
        read = time.monotonic()
        if colour_count(data, colour) >= least:
            painted = read - start
            break
        time.sleep(0.002)
    geometry = found_window(process.pid, env)
    if shots and geometry is not None and painted is not None:
        save_png(shots + f"_{kind}.png", cut(data, screen.width, geometry), geometry[2], geometry[3])
    # Settled: a second without a new line or a turn of the event loop, at most 6 s after the page
    # painted.
    settle(out, probe_file, 6)
    settled = time.monotonic()
    if shots and geometry is not None:
        save_png(shots + f"_{kind}_settled.png", screen.grab(*geometry), geometry[2], geometry[3])
    if process.poll() is not None:
        raise RuntimeError(f"{command[0]} ended with {process.returncode} before it was measured:\n" +
                           "".join(line for _, line in out.lines[-20:]))
    pss, uss = rollup_mib(process.pid)
    shares = mapping_mib(process.pid)
    memory, per_name = counted_memory(process.pid, server.pid)
    objects, fonts, screen_libraries = mapped(process.pid)
    turns = turns_between(probe_file, start, settled) if probe_file else []
    acted = {}
    memory_touched = None
    for name, action in actions:
        if geometry is None:
            break
        # The action on the window; then the process is left until it is quiet again, and the
        # longest turn of its event loop since is the action's.
        began = time.monotonic()
        action(geometry, env)
        settle(out, probe_file, 6)
        if shots:
            save_png(shots + f"_{kind}_{name}.png", screen.grab(*geometry), geometry[2], geometry[3])
        acted[name] = longest(turns_between(probe_file, began, time.monotonic()))
        if name == "touched":
            memory_touched = counted_memory(process.pid, server.pid)[0]
    stop(process)
    if probe_file and os.path.exists(probe_file):
        os.unlink(probe_file)
    sent = []
    for _, line in out.lines:
        try:
            entry = json.loads(line)
        except ValueError:
            continue
        message = entry.get("msg", "")
        if message.startswith("发送请求："):
            sent.append(message[len("发送请求："):])
    for name, share in shares.items():
        share.append(per_name.get(name, 0.0))
    return {"painted": painted, "memory": memory, "pss": pss, "uss": uss, "shares": shares,
            "objects": len(objects), "fonts": fonts, "screen": screen_libraries, "sent": sent,
            "turn_painted": longest([t for t in turns if painted is None or t[0] < painted]),
            "turn_settled": longest(turns), "turns": turns, "tapped": acted.get("tapped"),
            "year_view": acted.get("year view"), "touched": acted.get("touched"),
            "memory_touched": memory_touched}


def cut(data, screen_width, geometry):
    """The rows of a whole-screen read that a window at `geometry` covers."""
    x, y, w, h = geometry
    return b"".join(data[((y + row) * screen_width + x) * 4:((y + row) * screen_width + x + w) * 4]
                    for row in range(h))


def save_png(path, data, w, h):
    """The BGRX rows of a grab as an RGB PNG (to look at what the probe took as painted)."""
    per_line = len(data) // h if h else 0
    rows = bytearray()
    for y in range(h):
        line = data[y * per_line:y * per_line + 4 * w]
        rgb = bytearray(3 * w)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows += b"\x00" + rgb

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))


def measured(server, command, env, kind, shots=None, actions=(), bus=None):
    """run_once, tried again (at most twice) when the program ended early, as it does when a busy
    machine's X server refuses a connection for a moment."""
    for attempt in range(3):
        try:
            return run_once(server, command, env, kind, shots, actions, bus)
        except RuntimeError as e:
            print(f"retrying: {e}", file=sys.stderr)
    sys.exit("the program kept ending before it was measured")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


TLS_CONTEXT = None


def post(base, path, body):
    request = urllib.request.Request(base + path, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10, context=TLS_CONTEXT) as reply:
        return json.loads(reply.read())


def get(base, path, token):
    request = urllib.request.Request(base + path, headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=10, context=TLS_CONTEXT) as reply:
        return json.loads(reply.read())


def make_tls(tls_dir):
    """A certificate authority of the probe's own and a certificate for 127.0.0.1 signed by it, made
    as scripts/setup makes the local service's. Returns the authority's file."""
    os.makedirs(tls_dir)
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    at = lambda name: os.path.join(tls_dir, name)  # noqa: E731
    subprocess.run(["openssl", "req", "-x509", *curve, "-keyout", at("ca.key"), "-out", at("ca.pem"), "-days", "30",
                    "-subj", "/CN=start probe CA", "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"], **quiet)
    subprocess.run(["openssl", "req", "-new", *curve, "-keyout", at("server.key"), "-out", at("server.csr"),
                    "-subj", "/CN=127.0.0.1"], **quiet)
    with open(at("server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
    subprocess.run(["openssl", "x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
                    "-CAcreateserial", "-CAserial", at("ca.srl"), "-days", "30", "-extfile", at("server.ext"),
                    "-out", at("server.pem")], **quiet)
    return at("ca.pem")


def start_service(bin_dir, data_dir, base=None):
    """Starts the service over TLS on a free port, or again on the port of `base` with the same
    certificates."""
    global TLS_CONTEXT
    tls_dir = os.path.join(data_dir, "tls")
    ca_file = os.path.join(tls_dir, "ca.pem") if base else make_tls(tls_dir)
    TLS_CONTEXT = ssl.create_default_context(cafile=ca_file)
    port = int(base.rsplit(":", 1)[1]) if base else free_port()
    service = subprocess.Popen([os.path.join(bin_dir, "moss_service"), "--port", str(port), "--data-dir", data_dir,
                                "--tls-cert", os.path.join(tls_dir, "server.pem"),
                                "--tls-key", os.path.join(tls_dir, "server.key"), "--lift-abuse-limits"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = Output(service.stdout)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if any("本地服务已启动" in line for _, line in list(out.lines)):
            return service, f"https://127.0.0.1:{port}", ca_file
        time.sleep(0.05)
    service.kill()
    sys.exit("the service did not start:\n" + "".join(line for _, line in out.lines))


def last_code(data_dir, phone):
    for root, _, files in os.walk(data_dir):
        for name in files:
            if not name.endswith((".db", ".sqlite", ".sqlite3")):
                continue
            try:
                with sqlite3.connect(os.path.join(root, name)) as db:
                    row = db.execute("SELECT code FROM sms_outbox WHERE phone = ? AND purpose = 'register' "
                                     "ORDER BY id DESC LIMIT 1", (phone,)).fetchone()
                    if row:
                        return row[0]
            except sqlite3.Error:
                continue
    sys.exit("no registration code in the service's outbox")


def register(base, data_dir, phone):
    sent = post(base, "/mosstally/api/send_code/register", {"phone": phone})
    if sent.get("code") != 1000:
        sys.exit(f"send_code: {sent}")
    registered = post(base, "/mosstally/api/register",
                      {"phone": phone, "password": PASSWORD_HASH, "code": last_code(data_dir, phone),
                       "agree": True, "age_group": "adult"})
    if registered.get("code") != 1000:
        sys.exit(f"register: {registered}")


def signed_in_home(bin_dir, base, home_dir, phone):
    """A client home with a session of its own: a start refreshes the tokens, and the service then
    refuses the old refresh token, so every restored start gets a sign-in of its own."""
    login = post(base, "/mosstally/api/login", {"phone": phone, "password": PASSWORD_HASH})
    tokens = login.get("data") if isinstance(login.get("data"), dict) and "access_token" in login["data"] else login
    current = get(base, f"/mosstally/ledger/current/{phone}", tokens["access_token"])["data"]
    env = dict(os.environ, MOSS_TALLY_HOME=home_dir, MOSS_TALLY_API_BASE=base)
    subprocess.run([os.path.join(bin_dir, "bench_saved_session"), phone, tokens["access_token"],
                    tokens["access_token_expire"], tokens["refresh_token"], tokens["refresh_token_expire"],
                    current["ledger"], str(current["ledger_id"])],
                   env=env, check=True)


def service_database(data_dir):
    for root, _, files in os.walk(data_dir):
        for name in files:
            if name.endswith((".db", ".sqlite", ".sqlite3")):
                path = os.path.join(root, name)
                with sqlite3.connect(path) as db:
                    if db.execute("SELECT 1 FROM sqlite_master WHERE name = 'records'").fetchone():
                        return path
    sys.exit("no records table in the service's data folder")


def seed_year(data_dir, phone, count):
    """Writes `count` records of the account's default ledger, spread over this year up to today,
    straight into the (stopped) service's database."""
    db = sqlite3.connect(service_database(data_dir))
    user = db.execute("SELECT id FROM users WHERE phone = ?", (phone,)).fetchone()[0]
    ledger = db.execute("SELECT id FROM ledgers WHERE user_id = ? ORDER BY id LIMIT 1", (user,)).fetchone()[0]
    today = time.localtime()
    days = today.tm_yday
    first = time.mktime((today.tm_year, 1, 1, 12, 0, 0, 0, 0, -1))
    categories = ("餐饮", "交通", "购物", "居住", "工资", "红包")
    rows = []
    for i in range(count):
        day = time.strftime("%Y-%m-%d", time.localtime(first + 86400 * (i * days // count)))
        rows.append((user, ledger, categories[i % len(categories)], (100 + (i * 37) % 50_000) * 10_000,
                     f"第 {i + 1} 笔", 0 if i % 4 == 0 else 1, 1 if i % 7 else 0, day,
                     "%02d:%02d" % (i % 24, i % 60), f"probe-{i}", "2026-01-01 00:00:00"))
    db.executemany("INSERT INTO records (user_id, ledger_id, category, amount_micros, description, is_expense, "
                   "is_posted, record_date, record_time, client_request_id, created_at) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()


def tap_tab(geometry, env, tab):
    """Clicks the tab named `tab` of the home's tab bar in the window at `geometry`."""
    x, y, width, height = geometry
    subprocess.run(["xdotool", "mousemove", str(x + width // 2 + TAB_CENTRE[tab]), str(y + height - TAB_FOOT),
                    "click", "1"], env=env, check=True)


def open_period_menu(geometry, env):
    """Opens the period menu of the statistics tab of the home in the window at `geometry` (a
    click on its period pill)."""
    x, y, _, _ = geometry
    subprocess.run(["xdotool", "mousemove", str(x + PERIOD_PILL[0]), str(y + PERIOD_PILL[1]), "click", "1"],
                   env=env, check=True)


def choose_year(geometry, env):
    """Chooses the year in the open period menu of the home in the window at `geometry`."""
    x, y, _, _ = geometry
    subprocess.run(["xdotool", "mousemove", str(x + YEAR_ENTRY[0]), str(y + YEAR_ENTRY[1]), "click", "1"],
                   env=env, check=True)


def touch_login(geometry, env):
    """Clicks the login page's ground in the window at `geometry`, then types a digit (into the
    field that has the focus)."""
    x, y, _, _ = geometry
    subprocess.run(["xdotool", "mousemove", str(x + TOUCH_AT[0]), str(y + TOUCH_AT[1]), "click", "1", "key", "1"],
                   env=env, check=True)


def steady_count(screen, colour, most=2.0):
    """How many pixels of `colour` the screen shows once two reads 50 ms apart agree (at most
    `most` seconds)."""
    deadline = time.monotonic() + most
    count = colour_count(screen.whole(), colour)
    while time.monotonic() < deadline:
        time.sleep(0.05)
        again = colour_count(screen.whole(), colour)
        if again == count:
            break
        count = again
    return count


def start_beside(server, command, env, bus):
    """Another client, on the login page of a home of its own, beside where the measured one stands
    (on the same session bus); returned once its page has painted and it has been quiet for a
    second."""
    screen = server.screen
    colour, least = PAINTED["login"]
    least += steady_count(screen, colour)
    env = dict(env, **server.env)
    if bus:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    process = subprocess.Popen([*command, "-qwindowgeometry", BESIDE_GEOMETRY], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and colour_count(screen.whole(), colour) < least:
        time.sleep(0.01)
    time.sleep(1.0)
    return process


def stop(process):
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def median_shares(rows):
    """The median of each mapping's PSS, USS, dirty pages and counted memory over the rounds (0
    where a round lacks it)."""
    names = set().union(*(r["shares"] for r in rows))
    return {name: [median(r["shares"].get(name, [0.0] * 4)[k] for r in rows) for k in range(4)]
            for name in names}


def print_build(build, results, mappings, check=None, base=None, watched=None):
    """The figures of one build folder (`results` by window manager, then by kind); with `check`
    (a list), each target's line is printed with PASS or FAIL and a miss is appended to it. `base`
    is the first build's results when this is another build of the same rounds; `watched` the
    outside watcher's times of this build's starts (by window manager, then kind), if it ran."""
    print(f"build: {build}")
    for wm in results:
        print(f"  window manager: {wm}")
        print_section(wm, results[wm], mappings, check, base[wm] if base else None,
                      watched[wm] if watched else None)
    restored = results.get("openbox", {}).get("restored")
    if restored:
        sent = restored[-1]["sent"]
        repeated = sorted({s for s in sent if sent.count(s) > 1})
        print(f"restored start: {len(sent)} requests; sent more than once: {', '.join(repeated) or 'none'}")
        for s in sent:
            print(f"  {s}")


def spread(values, scale=1000, digits=0):
    """`values` (None left out) as "median (least-most)"."""
    values = [v * scale for v in values if v is not None]
    if not values:
        return "-"
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}-{max(values):.{digits}f})"


def print_section(wm, results, mappings, check, base, watched):
    bare_painted = median(r["painted"] for r in results["bare"])
    bare_memory = median(r["memory"] for r in results["bare"])
    for kind in KINDS_UNDER[wm]:
        rows = results[kind]
        painted = median(r["painted"] for r in rows)
        memory = median(r["memory"] for r in rows)
        print(f"{kind:9} painted {painted * 1000:6.0f} ms ({painted / bare_painted:4.2f}x)  "
              f"memory {memory:5.1f} MiB ({memory / bare_memory:4.2f}x)  PSS {median(r['pss'] for r in rows):5.1f}  "
              f"USS {median(r['uss'] for r in rows):5.1f} MiB  shared objects {median(r['objects'] for r in rows):.0f}")
        runs = " ".join(f"{r['painted'] * 1000:.0f}" if r["painted"] is not None else "-" for r in rows)
        print(f"          painted, every run: {runs} ms")
        settled = [r["turn_settled"] * 1000 for r in rows]
        print(f"          longest turn of the event loop: to the first paint "
              f"{max(r['turn_painted'] for r in rows) * 1000:4.0f} ms, to the settled page "
              f"{' '.join(f'{t:.0f}' for t in settled)} ms")
        for r in rows:
            over = [f"{b * 1000:.0f}+{(e - b) * 1000:.0f}" for b, e in r["turns"] if e - b > 0.05]
            if over:
                when = f"; painted at {r['painted'] * 1000:.0f}" if r["painted"] is not None else ""
                print(f"          turns over 50 ms (start+length, ms after the start): {' '.join(over)}{when}")
        views = [r["year_view"] * 1000 for r in rows if r.get("year_view") is not None]
        if views:
            print(f"          switch to the year: longest turn {' '.join(f'{t:.0f}' for t in views)} ms")
        taps = [r["tapped"] * 1000 for r in rows if r["tapped"] is not None]
        if kind in TAPS:
            after = " after the year view" if "year view" in ACTIONS[kind] else ""
            print(f"          first tap on {TAPS[kind]}{after}: longest turn {' '.join(f'{t:.0f}' for t in taps)} ms")
        touches = [r["touched"] * 1000 for r in rows if r.get("touched") is not None]
        touched_memory = median(r.get("memory_touched") for r in rows)
        if "touched" in ACTIONS.get(kind, ()) and wm == "openbox":
            print(f"          first click and key: longest turn {' '.join(f'{t:.0f}' for t in touches)} ms; "
                  f"memory after them {touched_memory:5.1f} MiB (before {memory:5.1f})")
        same = float("nan")
        if kind == "beside":
            alone = results["login"]
            same = max(abs(memory - median(r["memory"] for r in alone)),
                       abs(touched_memory - median(r.get("memory_touched") for r in alone)))
        figures = {"painted x": painted / bare_painted, "painted": painted * 1000, "memory": memory,
                   "memory touched": touched_memory, "same": same,
                   "painted base": painted / median(r["painted"] for r in base[kind]) if base else None,
                   "turn": max(settled, default=float("nan")),
                   "tap": max(taps, default=float("nan")) if len(taps) == len(rows) else float("nan"),
                   "touch": max(touches, default=float("nan")) if len(touches) == len(rows) else float("nan")}
        targets = list(TARGETS.get((wm, kind), ()))
        if watched and kind in watched:
            outside = median(watched[kind])
            print(f"          outside watcher: painted {spread(watched[kind])} ms")
            figures["watcher"] = abs(painted / outside - 1.0)
            targets.append(("watcher", WATCHER_APART, "(a share)"))
        for what, target, unit in targets:
            figure = figures[what]
            if figure is None:
                continue  # a target against the first build, on the first build itself
            verdict = "PASS" if figure <= target else "FAIL"  # a figure that is missing (nan) fails
            if verdict == "FAIL" and check is not None:
                check.append(f"{wm} {kind} {what}")
            print(f"          target: {kind} {TARGET_NAMES[what]} at most {target:g} {unit}: {figure:.2f} "
                  f"{verdict if check is not None else ''}")
        last = rows[-1]
        print(f"          CJK fonts: {', '.join(last['fonts']) or '-'}; screen libraries: "
              f"{', '.join(last['screen']) or '-'}")
        if mappings:
            shares = median_shares(rows)
            for name, (m_pss, m_uss, m_dirty, m_counted) in sorted(shares.items(), key=lambda kv: -kv[1][3])[:mappings]:
                print(f"            {name:40} counted {m_counted:5.2f}  PSS {m_pss:5.2f}  USS {m_uss:5.2f}  "
                      f"dirty {m_dirty:5.2f} MiB")
    if any(r["painted"] is None for kind in results for r in results[kind]):
        print("some starts never painted their page's own content (counted as a miss)")
        if check is not None:
            check.append(f"{wm} unpainted starts")


def print_moved(base, other, results, threshold=0.1):
    """The mappings whose median counted memory or USS differs by more than threshold MiB between
    two builds (under the window manager)."""
    print(f"moved from {base} to {other} (MiB; counted, USS, dirty):")
    wm = "openbox" if "openbox" in results[base] else "none"
    for kind in KINDS_UNDER[wm][1:]:
        before = median_shares(results[base][wm][kind])
        after = median_shares(results[other][wm][kind])
        for name in sorted(set(before) | set(after),
                           key=lambda n: -abs(after.get(n, [0] * 4)[3] - before.get(n, [0] * 4)[3])):
            b = before.get(name, [0.0] * 4)
            a = after.get(name, [0.0] * 4)
            if abs(a[3] - b[3]) > threshold or abs(a[1] - b[1]) > threshold:
                print(f"  {kind:9} {name:40} counted {b[3]:5.2f} -> {a[3]:5.2f}  USS {b[1]:5.2f} -> {a[1]:5.2f}  "
                      f"dirty {b[2]:5.2f} -> {a[2]:5.2f}")


def warm(folders):
    """Reads every program and library of the build folders once, so that each build's files are
    in the page cache as an installed program's are after its first start: the kernel maps a
    file's pages in runs around each one touched only where they are cached, so a file read less
    recently would count fewer pages."""
    for folder in folders:
        for sub in ("bin", "lib"):
            root = os.path.join(folder, sub)
            for name in os.listdir(root) if os.path.isdir(root) else ():
                path = os.path.join(root, name)
                if os.path.isfile(path):
                    with open(path, "rb") as f:
                        while f.read(1 << 20):
                            pass


def stall_probe(builds):
    """The stall probe library of the last build folder that has one (it links nothing, so one
    build's serves every build's client; an older build's linked Qt Core, which it would load into a
    client that loads Qt itself later)."""
    for folder in reversed(list(builds)):
        for sub in ("lib", "bin", "bench"):
            path = os.path.abspath(os.path.join(folder, sub, "libbench_stall_probe.so"))
            if os.path.exists(path):
                return path
    return None


def watched_time(server, command, env, kind):
    """The time the outside watcher (bench/paint_watch.py, a program of its own) takes for one start
    of `command` to paint its page, with a session bus of its own as the probe's starts have and
    nothing preloaded into it. None when it never painted."""
    colour, least = PAINTED[kind]
    least += steady_count(server.screen, colour)
    env = dict(env, **server.env)
    env.pop("LD_PRELOAD", None)
    bus = SessionBus() if BUSES else None
    if bus:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    else:
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    watcher = os.path.join(os.path.dirname(os.path.abspath(__file__)), "paint_watch.py")
    try:
        done = subprocess.run([sys.executable, watcher, "--colour", f"{colour:06X}", "--least", str(least), "--",
                               *command], env=env, stdout=subprocess.PIPE, text=True)
    finally:
        if bus:
            bus.stop()
    first = done.stdout.split("\n", 1)[0]
    return float(first.split()[0]) / 1000 if first.endswith(" ms") else None


def main():
    global STALL_PROBE, BUSES
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", nargs="+", default=["build-release"],
                        help="the build folder(s) (default build-release); several take turns in each round, and "
                             "the last is held to the first's login paint. FOLDER:NAME=VALUE,NAME=VALUE runs that "
                             "folder's programs with more environment (an experiment: a fontconfig file, a malloc "
                             "tunable)")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--wm", choices=("both", "none", "openbox"), default="both",
                        help="time the starts without a window manager, under openbox, or both (default)")
    parser.add_argument("--bus", choices=("own", "none"), default="own",
                        help="a session bus of its own for every start (default), or none at all")
    parser.add_argument("--watcher", action="store_true",
                        help="also time the bare window and the login page by the outside watcher "
                             "(bench/paint_watch.py), a start of each per round, and hold the probe to it")
    parser.add_argument("--records", type=int, default=100_000,
                        help="records of the year of the account whose first tap is on 记账 (default 100,000)")
    parser.add_argument("--mappings", type=int, default=0, help="print the N largest mappings of each start")
    parser.add_argument("--shots", help="save what each start showed when it counted as painted under this folder")
    parser.add_argument("--login-only", action="store_true",
                        help="time only the bare window and the login page, with and without a window manager "
                             "(how the program itself starts: more rounds in the same time)")
    args = parser.parse_args()
    if args.login_only:
        KINDS_UNDER["openbox"] = ("bare", "login")
    # Stopped from outside, the probe still stops its X servers, service and buses.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    BUSES = args.bus == "own"
    managers = WINDOW_MANAGERS if args.wm == "both" else (args.wm,)

    work = tempfile.mkdtemp(prefix="start_probe_")
    data_dir = os.path.join(work, "service")
    os.makedirs(data_dir)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    folders = {build: build.split(":", 1)[0] for build in args.build}
    extra = {build: dict(pair.split("=", 1) for pair in build.split(":", 1)[1].split(",")) if ":" in build else {}
             for build in args.build}
    STALL_PROBE = stall_probe(folders.values())
    if not STALL_PROBE:
        sys.exit("no libbench_stall_probe.so in the build folders (cmake --build <build> --target bench_stall_probe)")
    warm(folders.values())
    service_bin = os.path.join(folders[args.build[0]], "bin")
    servers = {}
    service = None
    results = {build: {wm: {kind: [] for kind in KINDS_UNDER[wm]} for wm in managers} for build in args.build}
    watched = {build: {wm: {"bare": [], "login": []} for wm in managers} for build in args.build}
    try:
        for wm in managers:
            servers[wm] = XServer(wm)
        service, base, ca_file = start_service(service_bin, data_dir)
        register(base, data_dir, PHONE)
        register(base, data_dir, YEAR_PHONE)
        # The year is written into the service's database while the service is stopped.
        service.terminate()
        service.wait()
        seed_year(data_dir, YEAR_PHONE, args.records)
        service, base, ca_file = start_service(service_bin, data_dir, base)
        for round_index in range(args.rounds):
            for build_index, build in enumerate(args.build):
                common = dict(os.environ, QT_QPA_PLATFORM="xcb", MOSS_TALLY_API_BASE=base,
                              MOSS_TALLY_CA_FILE=ca_file, **extra[build])
                common.pop("XAUTHORITY", None)
                bin_dir = os.path.join(folders[build], "bin")
                client = [os.path.join(bin_dir, "moss_tally")]
                for wm in managers:
                    server = servers[wm]
                    shots = (os.path.join(args.shots, f"{round_index}_{build_index}_{wm}") if args.shots else None)
                    own = results[build][wm]
                    bare = [os.path.join(bin_dir, "bench_bare_window")]
                    own["bare"].append(measured(server, bare, common, "bare", shots))
                    fresh = os.path.join(work, f"fresh_{round_index}_{build_index}_{wm}")
                    os.makedirs(fresh)
                    touch = (("touched", touch_login),) if wm == "openbox" else ()
                    own["login"].append(measured(server, client, dict(common, MOSS_TALLY_HOME=fresh), "login", shots,
                                                 touch))
                    if args.watcher:
                        watched[build][wm]["bare"].append(watched_time(server, bare, common, "bare"))
                        again = os.path.join(work, f"watched_{round_index}_{build_index}_{wm}")
                        os.makedirs(again)
                        watched[build][wm]["login"].append(
                            watched_time(server, client, dict(common, MOSS_TALLY_HOME=again), "login"))
                    if "beside" not in KINDS_UNDER[wm]:
                        continue
                    fresh_beside = os.path.join(work, f"beside_{round_index}_{build_index}")
                    neighbour_home = os.path.join(work, f"neighbour_{round_index}_{build_index}")
                    os.makedirs(fresh_beside)
                    os.makedirs(neighbour_home)
                    # Both clients on one desktop: one session bus.
                    bus = SessionBus() if BUSES else None
                    neighbour = start_beside(server, client, dict(common, MOSS_TALLY_HOME=neighbour_home), bus)
                    try:
                        own["beside"].append(measured(server, client, dict(common, MOSS_TALLY_HOME=fresh_beside),
                                                      "beside", shots, touch, bus))
                    finally:
                        stop(neighbour)
                        if bus:
                            bus.stop()
                    for kind, phone in (("restored", PHONE), ("year", YEAR_PHONE)):
                        restored = os.path.join(work, f"{kind}_{round_index}_{build_index}")
                        signed_in_home(bin_dir, base, restored, phone)
                        steps = {"tapped": lambda geometry, env, tab=TAPS[kind]: tap_tab(geometry, env, tab),
                                 "period menu": open_period_menu, "year view": choose_year}
                        own[kind].append(measured(server, client, dict(common, MOSS_TALLY_HOME=restored), kind, shots,
                                                  [(name, steps[name]) for name in ACTIONS[kind]]))
    finally:
        if service:
            service.terminate()
            service.wait()
        for server in servers.values():
            server.stop()
        shutil.rmtree(work, ignore_errors=True)

    print(f"{args.rounds} interleaved rounds; medians, and every run's longest turn of the event loop; "
          f"{'a session bus of its own for every start' if BUSES else 'no session bus'}")
    misses = []
    first = args.build[0]
    for build in args.build:
        last = build == args.build[-1]
        print_build(build, results[build], args.mappings, misses if last else None,
                    results[first] if build != first else None, watched[build] if args.watcher else None)
    for other in args.build[1:]:
        print_moved(first, other, results)
    print(f"targets: {'all met' if not misses else 'missed: ' + ', '.join(misses)}")
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
