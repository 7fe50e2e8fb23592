#!/usr/bin/env python3
"""The start probe: the client's login page and its restored start against a bare Qt window.

Runs under an X server (xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/start_probe.py) with
xdotool and openssl installed, on a build folder that holds moss_tally, moss_service,
bench_bare_window and bench_saved_session (cmake --build build-release --target moss_tally
moss_service bench_bare_window bench_saved_session). The service runs over TLS with a certificate
authority of the probe's own, which the client trusts through MOSS_TALLY_CA_FILE, as scripts/run
starts them. Rounds are interleaved (bare, login, restored, ...); medians are printed with the
targets beside them, PASS or FAIL, and the probe exits 1 on a miss. Several build folders
(--build A B) take turns within each round, so that a change is measured against its base under the
same load on the machine; the targets are checked on the last one.

Per start:
- painted: from the process's start to the first time the screen shows a pixel of the page's own
  content, read from the X server's screen (not a window being mapped, nor a request leaving):
  the bare window's text, the login page's 登录 button, the home's week chart of expenses;
- PSS alone: the process's proportional set size (pages shared with other processes divided among
  them, as the kernel counts PSS) without the memory it shares with the X server (the MIT-SHM
  images of its windows), and USS (Private_Clean + Private_Dirty), from /proc/<pid>/smaps once
  the start has settled (no new log line for a second, at most 6 s), with the CJK font files and
  the libraries that only some screens need;
- per mapping (/proc/<pid>/smaps, summed per file name, anonymous memory as [heap] and [anon]): PSS,
  USS and dirty private pages; --mappings N prints the N largest.
- restored start: the requests sent (from the log) and any sent more than once.

Targets: the restored start paints home within 3x the bare window and under 55 MiB PSS alone; the
login page within 1.5x and under 38 MiB.
"""

import argparse
import ctypes
import ctypes.util
import hashlib
import json
import os
import re
import shutil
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


TARGETS = {"login": (1.5, 38.0), "restored": (3.0, 55.0)}
# A pixel of each page's own content, as (colour, how many such pixels at least): the bare window's
# black text, the login page's 登录 button, the home's week chart of expenses (its line and points,
# drawn once the statistics have come).
PAINTED = {"bare": (0x000000, 30), "login": (0x2E7D4F, 10000), "restored": (0xE57373, 500)}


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


class XScreen:
    """Reads rectangles of the X server's screen (the root window) as 32-bit BGRX pixels."""

    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("cannot open the X display")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def grab(self, x, y, w, h):
        image = self.x11.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return b""
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        self.x11.XFree(image.contents.data)
        self.x11.XFree(image)
        return data


def colour_count(data, rgb):
    """How many 32-bit BGRX pixels of `data` are exactly `rgb` (the X byte is the server's padding, 0
    or 255)."""
    bgr = bytes(((rgb & 255), (rgb >> 8) & 255, (rgb >> 16) & 255))
    return data.count(bgr + b"\x00") + data.count(bgr + b"\xff")


def window_of(pid):
    """The geometry (x, y, width, height) of the process's visible window, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
    if not found:
        return None
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]],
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


def is_shared_with_x(name):
    """Mappings the process shares with the X server: the MIT-SHM segments of its window images."""
    return name.lstrip("/").startswith(("SYSV", "memfd:"))


def run_once(screen, command, env, kind, shots=None):
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = Output(process.stdout)
    painted = None
    geometry = None
    looked = 0.0
    colour, least = PAINTED[kind]
    deadline = start + 20
    while time.monotonic() < deadline and painted is None:
        now = time.monotonic()
        if geometry is None or now - looked > 0.25:
            # The window, once mapped; looked at again now and then, as a window may still move.
            geometry = window_of(process.pid) or geometry
            looked = now
        if geometry is not None:
            data = screen.grab(*geometry)
            if colour_count(data, colour) >= least:
                painted = time.monotonic() - start
                if shots:
                    save_png(shots + f"_{kind}.png", data, geometry[2], geometry[3])
                break
        time.sleep(0.003)
    # Settled: a second without a new line, at most 6 s after the page painted.
    settle_deadline = time.monotonic() + 6
    time.sleep(1.0)
    while time.monotonic() < settle_deadline and time.monotonic() - out.last < 1.0:
        time.sleep(0.1)
    if shots and geometry is not None:
        save_png(shots + f"_{kind}_settled.png", screen.grab(*geometry), geometry[2], geometry[3])
    if process.poll() is not None:
        raise RuntimeError(f"{command[0]} ended with {process.returncode} before it was measured:\n" +
                           "".join(line for _, line in out.lines[-20:]))
    pss, uss = rollup_mib(process.pid)
    shares = mapping_mib(process.pid)
    with_x = sum(share[0] for name, share in shares.items() if is_shared_with_x(name))
    objects, fonts, screen_libraries = mapped(process.pid)
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    sent = []
    for _, line in out.lines:
        try:
            entry = json.loads(line)
        except ValueError:
            continue
        message = entry.get("msg", "")
        if message.startswith("发送请求："):
            sent.append(message[len("发送请求："):])
    return {"painted": painted, "pss": pss - with_x, "pss_with_x": pss, "uss": uss, "shares": shares,
            "objects": len(objects), "fonts": fonts, "screen": screen_libraries, "sent": sent}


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


def measured(screen, command, env, kind, shots=None):
    """run_once, tried again (at most twice) when the program ended early, as it does when a busy
    machine's X server refuses a connection for a moment."""
    for attempt in range(3):
        try:
            return run_once(screen, command, env, kind, shots)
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


def start_service(bin_dir, data_dir):
    global TLS_CONTEXT
    tls_dir = os.path.join(data_dir, "tls")
    ca_file = make_tls(tls_dir)
    TLS_CONTEXT = ssl.create_default_context(cafile=ca_file)
    port = free_port()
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


def register(base, data_dir):
    sent = post(base, "/mosstally/api/send_code/register", {"phone": PHONE})
    if sent.get("code") != 1000:
        sys.exit(f"send_code: {sent}")
    registered = post(base, "/mosstally/api/register",
                      {"phone": PHONE, "password": PASSWORD_HASH, "code": last_code(data_dir, PHONE),
                       "agree": True, "age_group": "adult"})
    if registered.get("code") != 1000:
        sys.exit(f"register: {registered}")


def signed_in_home(bin_dir, base, home_dir):
    """A client home with a session of its own: a start refreshes the tokens, and the service then
    refuses the old refresh token, so every restored start gets a sign-in of its own."""
    login = post(base, "/mosstally/api/login", {"phone": PHONE, "password": PASSWORD_HASH})
    tokens = login.get("data") if isinstance(login.get("data"), dict) and "access_token" in login["data"] else login
    current = get(base, f"/mosstally/ledger/current/{PHONE}", tokens["access_token"])["data"]
    env = dict(os.environ, MOSS_TALLY_HOME=home_dir, MOSS_TALLY_API_BASE=base)
    subprocess.run([os.path.join(bin_dir, "bench_saved_session"), PHONE, tokens["access_token"],
                    tokens["access_token_expire"], tokens["refresh_token"], tokens["refresh_token_expire"],
                    current["ledger"], str(current["ledger_id"])],
                   env=env, check=True)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")


def median_shares(rows):
    """The median of each mapping's PSS, USS and dirty pages over the rounds (0 where a round lacks it)."""
    names = set().union(*(r["shares"] for r in rows))
    return {name: [median(r["shares"].get(name, [0.0, 0.0, 0.0])[k] for r in rows) for k in range(3)]
            for name in names}


def print_build(build, results, mappings, check=None):
    """The medians of one build folder; with `check` (a list), each target's line is printed with
    PASS or FAIL and a miss is appended to it."""
    print(f"build: {build}")
    bare_painted = median(r["painted"] for r in results["bare"])
    bare_pss = median(r["pss"] for r in results["bare"])
    for kind in ("bare", "login", "restored"):
        rows = results[kind]
        painted = median(r["painted"] for r in rows)
        pss = median(r["pss"] for r in rows)
        print(f"{kind:9} painted {painted * 1000:6.0f} ms ({painted / bare_painted:4.2f}x)  "
              f"PSS alone {pss:5.1f} MiB ({pss / bare_pss:4.2f}x; with the X server's "
              f"{median(r['pss_with_x'] for r in rows):5.1f})  USS {median(r['uss'] for r in rows):5.1f} MiB  "
              f"shared objects {median(r['objects'] for r in rows):.0f}")
        if kind in TARGETS and check is not None:
            times, mib = TARGETS[kind]
            for what, figure, target, unit in (("painted", painted / bare_painted, times, "x the bare window"),
                                               ("PSS alone", pss, mib, "MiB")):
                verdict = "PASS" if figure < target else "FAIL"
                if verdict == "FAIL":
                    check.append(f"{kind} {what}")
                print(f"          target: {kind} {what} under {target:g} {unit}: {figure:.2f} {verdict}")
        last = rows[-1]
        print(f"          CJK fonts: {', '.join(last['fonts']) or '-'}; screen libraries: "
              f"{', '.join(last['screen']) or '-'}")
        if mappings:
            shares = median_shares(rows)
            for name, (m_pss, m_uss, m_dirty) in sorted(shares.items(), key=lambda kv: -kv[1][0])[:mappings]:
                print(f"            {name:40} PSS {m_pss:5.2f}  USS {m_uss:5.2f}  dirty {m_dirty:5.2f} MiB")
    if any(r["painted"] is None for kind in results for r in results[kind]):
        print("some starts never painted their page's own content (counted as a miss)")
        if check is not None:
            check.append("unpainted starts")
    sent = results["restored"][-1]["sent"]
    repeated = sorted({s for s in sent if sent.count(s) > 1})
    print(f"restored start: {len(sent)} requests; sent more than once: {', '.join(repeated) or 'none'}")
    for s in sent:
        print(f"  {s}")


def print_moved(base, other, results, threshold=0.1):
    """The mappings whose median PSS or USS differs by more than threshold MiB between two builds."""
    print(f"moved from {base} to {other} (MiB; PSS, USS, dirty):")
    for kind in ("login", "restored"):
        before = median_shares(results[base][kind])
        after = median_shares(results[other][kind])
        for name in sorted(set(before) | set(after),
                           key=lambda n: -abs(after.get(n, [0, 0, 0])[1] - before.get(n, [0, 0, 0])[1])):
            b = before.get(name, [0.0, 0.0, 0.0])
            a = after.get(name, [0.0, 0.0, 0.0])
            if abs(a[0] - b[0]) > threshold or abs(a[1] - b[1]) > threshold:
                print(f"  {kind:9} {name:40} PSS {b[0]:5.2f} -> {a[0]:5.2f}  USS {b[1]:5.2f} -> {a[1]:5.2f}  "
                      f"dirty {b[2]:5.2f} -> {a[2]:5.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", nargs="+", default=["build-release"],
                        help="the build folder(s) (default build-release); several take turns in each round. "
                             "FOLDER:NAME=VALUE,NAME=VALUE runs that folder's programs with more environment "
                             "(an experiment: a fontconfig file, a malloc tunable)")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--mappings", type=int, default=0, help="print the N largest mappings of each start")
    parser.add_argument("--shots", help="save what each start showed when it counted as painted under this folder")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run under xvfb-run")

    screen = XScreen()
    work = tempfile.mkdtemp(prefix="start_probe_")
    data_dir = os.path.join(work, "service")
    os.makedirs(data_dir)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    folders = {build: build.split(":", 1)[0] for build in args.build}
    extra = {build: dict(pair.split("=", 1) for pair in build.split(":", 1)[1].split(",")) if ":" in build else {}
             for build in args.build}
    service, base, ca_file = start_service(os.path.join(folders[args.build[0]], "bin"), data_dir)
    results = {build: {"bare": [], "login": [], "restored": []} for build in args.build}
    try:
        register(base, data_dir)
        for round_index in range(args.rounds):
            for build_index, build in enumerate(args.build):
                common = dict(os.environ, QT_QPA_PLATFORM="xcb", MOSS_TALLY_API_BASE=base,
                              MOSS_TALLY_CA_FILE=ca_file, **extra[build])
                bin_dir = os.path.join(folders[build], "bin")
                shots = os.path.join(args.shots, f"{round_index}_{build_index}") if args.shots else None
                own = results[build]
                own["bare"].append(measured(screen, [os.path.join(bin_dir, "bench_bare_window")], common, "bare",
                                            shots))
                fresh = os.path.join(work, f"fresh_{round_index}_{build_index}")
                os.makedirs(fresh)
                own["login"].append(measured(screen, [os.path.join(bin_dir, "moss_tally")],
                                             dict(common, MOSS_TALLY_HOME=fresh), "login", shots))
                restored = os.path.join(work, f"restored_{round_index}_{build_index}")
                signed_in_home(bin_dir, base, restored)
                own["restored"].append(measured(screen, [os.path.join(bin_dir, "moss_tally")],
                                                dict(common, MOSS_TALLY_HOME=restored), "restored", shots))
    finally:
        service.terminate()
        service.wait()

    print(f"{args.rounds} interleaved rounds; medians")
    misses = []
    for build in args.build:
        print_build(build, results[build], args.mappings, misses if build == args.build[-1] else None)
    for other in args.build[1:]:
        print_moved(args.build[0], other, results)
    shutil.rmtree(work, ignore_errors=True)
    print(f"targets: {'all met' if not misses else 'missed: ' + ', '.join(misses)}")
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
