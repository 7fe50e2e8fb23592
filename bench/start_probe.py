#!/usr/bin/env python3
"""The start probe: the client's login page and its restored start against a bare Qt window.

Runs under an X server (xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/start_probe.py) with
xdotool installed, on a build folder that holds moss_tally, moss_service, bench_bare_window and
bench_saved_session (cmake --build build-release --target moss_tally moss_stats moss_service
bench_bare_window bench_saved_session). Rounds are interleaved (bare, login, restored, ...); medians
are printed. Several build folders (--build A B) take turns within each round, so that a change is
measured against its base under the same load on the machine.

Per start:
- window: from the process's start to its first visible window;
- home (restored start): from the process's start to the home screen's first statistics read going
  out, read from the client's log;
- PSS and USS (Private_Clean + Private_Dirty: what the process alone holds, which does not depend on
  what else runs on the machine) from /proc/<pid>/smaps_rollup, and the shared objects in
  /proc/<pid>/maps once the start has settled (no new log line for a second, at most 6 s), with the
  CJK font files and the libraries that only some screens need;
- per mapping (/proc/<pid>/smaps, summed per file name, anonymous memory as [heap] and [anon]): PSS,
  USS and dirty private pages; --mappings N prints the N largest.
- restored start: the requests sent (from the log) and any sent more than once.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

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


def visible_window(pid):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.strip() != b""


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


def run_once(command, env, wait_for_home=False):
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = Output(process.stdout)
    window = None
    home = None
    deadline = start + 20
    while time.monotonic() < deadline and (window is None or (wait_for_home and home is None)):
        if window is None and visible_window(process.pid):
            window = time.monotonic() - start
        if wait_for_home and home is None:
            for arrived, line in list(out.lines):
                if "发送请求" in line and "/mosstally/record/list/" in line:
                    home = arrived - start
                    break
        time.sleep(0.005)
    # Settled: a second without a new line, at most 6 s after the window.
    settle_deadline = time.monotonic() + 6
    time.sleep(1.0)
    while time.monotonic() < settle_deadline and time.monotonic() - out.last < 1.0:
        time.sleep(0.1)
    if process.poll() is not None:
        raise RuntimeError(f"{command[0]} ended with {process.returncode} before it was measured:\n" +
                           "".join(line for _, line in out.lines[-20:]))
    pss, uss = rollup_mib(process.pid)
    shares = mapping_mib(process.pid)
    objects, fonts, screen = mapped(process.pid)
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
    return {"window": window, "home": home, "pss": pss, "uss": uss, "shares": shares, "objects": len(objects),
            "fonts": fonts, "screen": screen, "sent": sent}


def measured(command, env, wait_for_home=False):
    """run_once, tried again (at most twice) when the program ended early, as it does when a busy
    machine's X server refuses a connection for a moment."""
    for attempt in range(3):
        try:
            return run_once(command, env, wait_for_home)
        except RuntimeError as e:
            print(f"retrying: {e}", file=sys.stderr)
    sys.exit("the program kept ending before it was measured")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def post(base, path, body):
    request = urllib.request.Request(base + path, data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.loads(reply.read())


def get(base, path, token):
    request = urllib.request.Request(base + path, headers={"Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.loads(reply.read())


def start_service(bin_dir, data_dir):
    port = free_port()
    service = subprocess.Popen([os.path.join(bin_dir, "moss_service"), "--port", str(port), "--data-dir", data_dir,
                                "--lift-abuse-limits"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = Output(service.stdout)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if any("本地服务已启动" in line for _, line in list(out.lines)):
            return service, f"http://127.0.0.1:{port}"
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


def print_build(build, results, bare_window, bare_pss, mappings):
    print(f"build: {build}")
    for kind in ("bare", "login", "restored"):
        rows = results[kind]
        window = median(r["window"] for r in rows)
        pss = median(r["pss"] for r in rows)
        uss = median(r["uss"] for r in rows)
        line = (f"{kind:9} window {window * 1000:6.0f} ms ({window / bare_window:4.2f}x)  "
                f"PSS {pss:5.1f} MiB ({pss / bare_pss:4.2f}x)  USS {uss:5.1f} MiB  "
                f"shared objects {median(r['objects'] for r in rows):.0f}")
        if kind == "restored":
            home = median(r["home"] for r in rows)
            line += f"  home {home * 1000:6.0f} ms ({home / bare_window:4.2f}x)"
        print(line)
        last = rows[-1]
        print(f"          CJK fonts: {', '.join(last['fonts']) or '-'}; screen libraries: "
              f"{', '.join(last['screen']) or '-'}")
        if mappings:
            shares = median_shares(rows)
            for name, (m_pss, m_uss, m_dirty) in sorted(shares.items(), key=lambda kv: -kv[1][0])[:mappings]:
                print(f"            {name:40} PSS {m_pss:5.2f}  USS {m_uss:5.2f}  dirty {m_dirty:5.2f} MiB")
    if any(r["home"] is None for r in results["restored"]):
        print("some restored starts did not reach the home screen")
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
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run under xvfb-run")

    work = tempfile.mkdtemp(prefix="start_probe_")
    data_dir = os.path.join(work, "service")
    os.makedirs(data_dir)
    folders = {build: build.split(":", 1)[0] for build in args.build}
    extra = {build: dict(pair.split("=", 1) for pair in build.split(":", 1)[1].split(",")) if ":" in build else {}
             for build in args.build}
    service, base = start_service(os.path.join(folders[args.build[0]], "bin"), data_dir)
    results = {build: {"bare": [], "login": [], "restored": []} for build in args.build}
    try:
        register(base, data_dir)
        for round_index in range(args.rounds):
            for build_index, build in enumerate(args.build):
                common = dict(os.environ, QT_QPA_PLATFORM="xcb", MOSS_TALLY_API_BASE=base, **extra[build])
                bin_dir = os.path.join(folders[build], "bin")
                own = results[build]
                own["bare"].append(measured([os.path.join(bin_dir, "bench_bare_window")], common))
                fresh = os.path.join(work, f"fresh_{round_index}_{build_index}")
                os.makedirs(fresh)
                own["login"].append(
                    measured([os.path.join(bin_dir, "moss_tally")], dict(common, MOSS_TALLY_HOME=fresh)))
                restored = os.path.join(work, f"restored_{round_index}_{build_index}")
                signed_in_home(bin_dir, base, restored)
                own["restored"].append(measured([os.path.join(bin_dir, "moss_tally")],
                                                dict(common, MOSS_TALLY_HOME=restored), wait_for_home=True))
    finally:
        service.terminate()
        service.wait()

    print(f"{args.rounds} interleaved rounds; medians")
    for build in args.build:
        bare_window = median(r["window"] for r in results[build]["bare"])
        bare_pss = median(r["pss"] for r in results[build]["bare"])
        print_build(build, results[build], bare_window, bare_pss, args.mappings)
    for other in args.build[1:]:
        print_moved(args.build[0], other, results)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
