#!/usr/bin/env python3
"""Bill imports beside other users' work, by hand (not a test); loopback only, bounded loops:

    bench/bill_import_load.py [--service build-release/bin/moss_service] [--before OTHER] [--also NAME=OTHER] [--rounds N] shares [--imports 10] [--rows 20000] [--stall-list ROWS] [--hold-read SECONDS]
    bench/bill_import_load.py [--service ...] --before OTHER [--rounds N] lone [--rows 20000]
    bench/bill_import_load.py [--service ...] [--before OTHER] [--rounds N] longline [--mb 200] [--bodies 2]
    bench/bill_import_load.py [--service ...] [--before OTHER] [--rounds N] memory [--imports 30] [--rows 20000] [--idle 15]

--before runs the same load on another build of the service (main before a change) in the same run:
with --rounds N each round runs both builds, one after the other, the order turned round each round
(interleaved, so a machine that gets busier or quieter moves both alike); the figures of every round
are printed, then their ranges and medians for each build, and the targets are judged on the medians
of this build. --also NAME=OTHER (repeatable) runs a further build in the same rounds, for its figures
only (main beside an older build and this change).

shares: one user's saves alone (--saves, one after another), then the same saves, one every
  --every seconds (0.1: a user saving now and then, not back to back), while another user runs ten
  imports of 20,000 distinct rows at once (each import its own process and connection, each bill built
  before the imports start, the senders at a lower priority than the saving client; an import the
  service turns away because the user's share is taken is sent again 200 ms later, so the user keeps
  all ten going until every one is stored). The saves come from a process of their own, each request
  built before its timing starts. Prints p50/p99/max of both, how long the imports took and how often
  they were turned away. Target: the saves' p99 during the imports at most 2 times their p99 alone
  (Release build).
  The write-ahead log is sampled meanwhile (every 20 ms: its length in pages, from the log index in
  the -shm file, and its file's size): prints its peak, how many samples were above 4,000 pages,
  and both again 2 s after the imports. Targets: the file at most 64 MiB at its peak and at most
  16 MiB after. --stall-list ROWS: a third user's list of ROWS records is asked for on a connection
  that then reads nothing until the imports have ended (a client that stops reading; the service
  gives up on a client that reads nothing for its head time-out, 5 s, so pass it longer time-outs:
  --extra=--head-timeout-ms --extra=120000 --extra=--request-timeout-ms --extra=120000); --hold-read
  SECONDS: a read transaction of another process is held on the file for that long from the
  imports' start.
lone: one import of --rows distinct rows on a service doing nothing else (after a small import that
  warms it), timed from the request to the whole answer. Target: at most 1.1 times the --before
  build's time (which it needs).
memory: --imports imports of --rows distinct rows, one after another, each on a new connection (so
  the service may serve each on another of its threads), then --idle seconds of nothing; prints the
  service's resident memory (VmRSS) before, after the imports and after the idle time, and its
  peak. Target: resident memory after the idle time at most 300 MB.
longline: two bills of 200 MB that are one line (no line break) are sent at once, each as fast as
  the service reads it; prints each answer, when it came and how much of its body had been sent by
  then, and the service's peak memory (VmHWM). Target: peak under 400 MiB, each refused with 2003.

Exits 1 when a target is missed or something failed."""

import argparse
import json
import multiprocessing
import os
import re
import socket
import sqlite3
import statistics
import struct
import sys
import threading
import time
import types

from availability_load import Service, p99, read_answer, sign_up
from service_load import Exchanges, record_body

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_SERVICE = os.path.join(ROOT, "build-release", "bin", "moss_service")

SAVES_P99_RATIO_TARGET = 2.0
LOG_PEAK_TARGET_MIB = 64.0
LOG_AFTER_TARGET_MIB = 16.0
LOG_PROMISED_PAGES = 4000
LONE_IMPORT_RATIO_TARGET = 1.1
LONG_LINE_PEAK_TARGET_MIB = 400.0
IDLE_RSS_TARGET_MB = 300.0


def distinct_bill(rows, index):
    """`rows` rows over one year, none equal to a row of another index's bill."""
    lines = ["交易时间,收/支,金额,交易对方,商品"]
    per_day = -(-rows // 336)
    for i in range(rows):
        day, minute = divmod(i, per_day)
        lines.append("2025-%02d-%02d %02d:%02d,支出,%d.%02d,商户%d,商品%d-%d" %
                     (1 + day // 28, 1 + day % 28, minute // 60 % 24, minute % 60, 1 + i % 997, i % 100, i, index, i))
    return "\n".join(lines) + "\n"


def import_until_stored(port, phone, token, rows, index, results, ready=None, go=None):
    """One import, sent again while the service turns it away for the user's share. With `ready` and
    `go`, the body is built first, `ready` is released, and the import is sent once `go` is set: the
    building (a burst of the client's own CPU on every core at once) stays out of the timed load."""
    body = json.dumps({"phone": phone, "ledger": "私人", "ledger_type": "personal", "file_name": "bill%d.csv" % index,
                       "file_format": "txt", "content": distinct_bill(rows, index), "content_encoding": "text"},
                      ensure_ascii=False).encode()
    import http.client
    if ready is not None:
        # The load, not the figure: the ten senders share the cores with the service and the saving
        # client, which a user's own client never would.
        os.nice(10)
        ready.release()
        go.wait()
    turned_away = 0
    started = time.perf_counter()
    while True:
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=900)
        try:
            connection.request("POST", "/mosstally/bill/import", body,
                               {"Content-Type": "application/json; charset=utf-8", "Authorization": "Bearer " + token})
            response = connection.getresponse()
            raw = response.read()
            status = response.status
        except OSError:
            status, raw = 0, b""
        finally:
            connection.close()
        head = raw[:200].decode(errors="replace")
        code = re.search(r'"code"\s*:\s*(\d+)', head)
        code = int(code.group(1)) if code else None
        if status == 429 or (status == 0 and not raw):
            turned_away += 1
            time.sleep(0.2)
            continue
        written = re.search(rb'"success_count"\s*:\s*(\d+)', raw)
        results.put((index, code, int(written.group(1)) if written else None, turned_away,
                     time.perf_counter() - started))
        return


def timed_saves(port, phone, token, prefix, count, every, ready, go, stop, out):
    """Run in a process of its own (the importers' and this script's own work are not its
    interpreter's): on one connection, used once first, releases `ready`, waits for `go`, then saves
    one after another, 10 ms apart, until `count` are done, or, with `every`, one starting every
    `every` seconds until `stop` is set. Each request is built before its timing starts and its reply
    read by its Content-Length (service_load.Exchanges), so the client's own parsing stays out of the
    figure. Puts (latencies, failures) on `out`."""
    exchanges = Exchanges(types.SimpleNamespace(port=port, context=None))
    exchanges.connect()
    path = "/mosstally/record/save"
    exchanges.exchange(exchanges.request(path, record_body(phone, "%s-warm" % prefix), token))
    ready.release()
    go.wait()
    latencies = []
    replies = []
    failures = 0
    i = 0
    next_at = time.perf_counter()
    while (every is None and i < count) or (every is not None and not stop.is_set()):
        request = exchanges.request(path, record_body(phone, "%s-%d" % (prefix, i)), token)
        if every is not None:
            time.sleep(max(0.0, next_at - time.perf_counter()))
            next_at += every
        try:
            status, body, elapsed = exchanges.exchange(request)
            latencies.append(elapsed)
            replies.append((status, body))
        except (OSError, ValueError):
            failures += 1
            exchanges.connect()
        i += 1
        if every is None:
            time.sleep(0.01)
    for status, body in replies:
        try:
            if status != 200 or json.loads(body).get("code") != 1000:
                failures += 1
        except ValueError:
            failures += 1
    out.put((latencies, failures))


class Saves:
    """timed_saves in a process of its own, ready (its connection open and used once) once made; it
    starts when `go` is set."""

    def __init__(self, service, phone, token, prefix, count=0, every=None, go=None):
        self.go = go or multiprocessing.Event()
        self.stop = multiprocessing.Event()
        self.out = multiprocessing.Queue()
        ready = multiprocessing.Semaphore(0)
        self.process = multiprocessing.Process(target=timed_saves, args=(
            service.port, phone, token, prefix, count, every, ready, self.go, self.stop, self.out))
        self.process.start()
        ready.acquire()

    def result(self):
        """(latencies, failures) once the saves have ended."""
        figures = self.out.get()
        self.process.join()
        return figures


class LogWatch:
    """Samples the service's write-ahead log in a thread until stopped: its length in pages (mxFrame
    of the log index's header, the first copy at the start of the -shm file) and its file's size.
    The -shm file is opened once and kept open until stop(): a process that closes a file lets go of
    every lock it holds on it, those of its SQLite connections (a held read) included."""

    def __init__(self, data, every=0.02):
        self.wal = os.path.join(data, "moss_service.sqlite-wal")
        self.shm = os.open(os.path.join(data, "moss_service.sqlite-shm"), os.O_RDONLY)
        self.every = every
        self.samples = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run)
        self.thread.start()

    def sample(self):
        try:
            size = os.stat(self.wal).st_size
        except OSError:
            size = 0
        try:
            pages = struct.unpack("=I", os.pread(self.shm, 4, 16))[0]
        except (OSError, struct.error):
            pages = 0
        return pages, size

    def _run(self):
        while not self.stopping.is_set():
            self.samples.append(self.sample())
            time.sleep(self.every)

    def stop(self):
        """The samples, once the watch has ended; call it after any read this process holds."""
        self.stopping.set()
        self.thread.join()
        os.close(self.shm)
        return self.samples


def stall_list(port, phone, token):
    """Asks for the whole list of the user's records on a connection whose receive buffer is small,
    and reads nothing: answers the socket, to be read once the load has ended."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sock.connect(("127.0.0.1", port))
    sock.sendall(("GET /mosstally/record/list/%s?start=2000-01-01&end=2099-12-31 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                  "Authorization: Bearer %s\r\nConnection: close\r\n\r\n" % (phone, token)).encode())
    return sock


def read_stalled(sock):
    """The rest of a stalled list's answer; the number of records it holds, or None when it is cut."""
    sock.settimeout(600)
    raw = b""
    while True:
        piece = sock.recv(1 << 20)
        if not piece:
            break
        raw += piece
    sock.close()
    head, _, body = raw.partition(b"\r\n\r\n")
    if b"chunked" in head.lower():
        joined, rest = b"", body
        while rest:
            size, _, rest = rest.partition(b"\r\n")
            if int(size, 16) == 0:
                break
            joined, rest = joined + rest[:int(size, 16)], rest[int(size, 16) + 2:]
        body = joined
    try:
        return len(json.loads(body)["data"])
    except (ValueError, KeyError, TypeError):
        return None


def service_save_times(service):
    """The time each record save took inside the service, in ms, in the order of its request log."""
    service.log.flush()
    times = []
    with open(service.log.name) as log:
        for line in log:
            if "record/save" not in line:
                continue
            try:
                entry = json.loads(line)
            except ValueError:
                continue
            if "elapsed_ms" in entry:
                times.append(entry["elapsed_ms"])
    return times


def describe(latencies):
    return "p50 %.1f ms, p99 %.1f ms, max %.1f ms (%d saves)" % (
        statistics.median(latencies) * 1000, p99(latencies) * 1000, max(latencies) * 1000, len(latencies))


def run_shares(options):
    """Figures: the saves' p99 alone and during the imports (ms), their ratio, and whether every
    import and save went through."""
    service = Service(options.service, ["--max-import-rows", str(max(options.rows, 200000)), *options.extra])
    try:
        importer, saver, lister = "13700000011", "13700000012", "13700000013"
        importer_token = sign_up(service, importer)
        saver_token = sign_up(service, saver)
        if options.stall_list:
            lister_token = sign_up(service, lister)
            time_import(service.port, lister, lister_token, options.stall_list, 99)
        # Warm the saver's statements.
        warm = Saves(service, saver, saver_token, "warm", 20)
        warm.go.set()
        warm.result()
        alone_saves = Saves(service, saver, saver_token, "alone", options.saves)
        alone_saves.go.set()
        alone, alone_failed = alone_saves.result()

        # Ready before the imports start: the figure is of saves during the imports, not of a
        # connection made or a process started while ten bills arrive.
        go = multiprocessing.Event()
        during_saves = Saves(service, saver, saver_token, "during", every=options.every, go=go)
        logged_before = len(service_save_times(service))
        results = multiprocessing.Queue()
        ready = multiprocessing.Semaphore(0)
        importers = [multiprocessing.Process(target=import_until_stored,
                                             args=(service.port, importer, importer_token, options.rows, index,
                                                   results, ready, go))
                     for index in range(options.imports)]
        for process in importers:
            process.start()
        for _ in importers:
            ready.acquire()
        stalled = stall_list(service.port, lister, lister_token) if options.stall_list else None
        held = None
        if options.hold_read:
            held = sqlite3.connect(os.path.join(service.data, "moss_service.sqlite"), isolation_level=None,
                                   check_same_thread=False)
            held.execute("BEGIN")
            held.execute("SELECT COUNT(*) FROM records").fetchall()
            letting_go = threading.Timer(options.hold_read, held.execute, ["COMMIT"])
            letting_go.start()
        watch = LogWatch(service.data)
        started = time.perf_counter()
        go.set()
        done = [results.get() for _ in importers]
        elapsed = time.perf_counter() - started
        during_saves.stop.set()
        latencies, during_failed = during_saves.result()
        for process in importers:
            process.join()
        listed = read_stalled(stalled) if stalled else None
        if held:
            letting_go.join()
            held.close()
        time.sleep(2)
        samples = watch.stop()
        after_pages, after_size = samples[-1]
        for line in open(service.log.name, errors="replace"):
            if "数据日志" in line:
                print("  service: " + line.strip())
        stored = service.sql("SELECT COUNT(*) FROM records r JOIN users u ON u.id = r.user_id WHERE u.phone = ?",
                             importer)[0][0]
        codes = sorted({code for _, code, _, _, _ in done}, key=str)
        turned_away = sum(t for _, _, _, t, _ in done)
        inside = service_save_times(service)[logged_before:]
        alone_p99 = p99(alone) * 1000
        during_p99 = p99(latencies) * 1000 if latencies else float("nan")
        ratio = during_p99 / alone_p99
        print("saves of another user alone:          %s, %d failed" % (describe(alone), alone_failed))
        print("the same, one every %.2f s, during %d imports of %d rows: %s, %d failed" %
              (options.every, options.imports, options.rows, describe(latencies), during_failed))
        if inside:
            print("  the same saves inside the service (its request log): p50 %.1f ms, p99 %.1f ms, max %.1f ms" %
                  (statistics.median(inside), p99(inside), max(inside)))
        print("  imports: all done in %.1f s, codes %s, %d records stored of %d, turned away %d times (user's share)"
              % (elapsed, codes, stored, options.imports * options.rows, turned_away))
        print("  saves' p99 during the imports / alone: %.1f / %.1f ms = %.2f (target <= %.1f)" %
              (during_p99, alone_p99, ratio, SAVES_P99_RATIO_TARGET))
        peak_pages = max(pages for pages, _ in samples)
        peak_mib = max(size for _, size in samples) / 1048576
        above = sum(1 for pages, _ in samples if pages > LOG_PROMISED_PAGES)
        print("  log: peak %d pages, %d of %d samples above %d; file peak %.1f MiB (target <= %.0f); "
              "2 s after: %d pages, file %.1f MiB (target <= %.0f)" %
              (peak_pages, above, len(samples), LOG_PROMISED_PAGES, peak_mib, LOG_PEAK_TARGET_MIB, after_pages,
               after_size / 1048576, LOG_AFTER_TARGET_MIB))
        if stalled:
            print("  the stalled list, read after the imports: %s records of %d" % (listed, options.stall_list))
        complete = (stored == options.imports * options.rows and codes == [1000] and alone_failed == 0
                    and during_failed == 0 and (not stalled or listed == options.stall_list))
        return {"alone p99 ms": alone_p99, "during p99 ms": during_p99, "during / alone": ratio,
                "imports s": elapsed, "log peak pages": peak_pages, "log peak MiB": peak_mib,
                "log after MiB": after_size / 1048576, "complete": complete}
    finally:
        service.stop()


def time_import(port, phone, token, rows, index):
    """Seconds from sending one import of `rows` distinct rows to its whole answer, and how many it
    stored."""
    import http.client
    body = json.dumps({"phone": phone, "ledger": "私人", "ledger_type": "personal", "file_name": "bill%d.csv" % index,
                       "file_format": "txt", "content": distinct_bill(rows, index), "content_encoding": "text"},
                      ensure_ascii=False).encode()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=900)
    try:
        started = time.perf_counter()
        connection.request("POST", "/mosstally/bill/import", body,
                           {"Content-Type": "application/json; charset=utf-8", "Authorization": "Bearer " + token})
        raw = connection.getresponse().read()
        elapsed = time.perf_counter() - started
    finally:
        connection.close()
    written = re.search(rb'"success_count"\s*:\s*(\d+)', raw)
    return elapsed, int(written.group(1)) if written else None


def run_lone(options):
    """Figures: the seconds of one import on an idle service, and whether it stored every row."""
    service = Service(options.service, ["--max-import-rows", str(max(options.rows, 200000)), *options.extra])
    try:
        phone = "13700000041"
        token = sign_up(service, phone)
        # Warms the service: its statements, the import route, the heap.
        time_import(service.port, phone, token, 200, 1)
        elapsed, written = time_import(service.port, phone, token, options.rows, 2)
        print("one import of %d rows alone: %.2f s, %s rows stored" % (options.rows, elapsed, written))
        return {"import s": elapsed, "complete": written == options.rows}
    finally:
        service.stop()


def send_long_line(port, phone, token, megabytes, outcome):
    """One bill whose content is a single line of `megabytes` MB, streamed as the service reads it."""
    head = json.dumps({"phone": phone, "ledger": "私人", "ledger_type": "personal", "file_name": "bill.txt",
                       "file_format": "txt", "content": ""}, ensure_ascii=False).encode()[:-2]
    tail = b'", "content_encoding": "text"}'
    length = megabytes * 1000 * 1000
    chunk = b"x" * (1 << 20)
    total = len(head) + length + len(tail)
    sock = socket.create_connection(("127.0.0.1", port), timeout=600)
    sock.sendall(b"POST /mosstally/bill/import HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 b"Authorization: Bearer " + token.encode() + b"\r\nContent-Length: " + str(total).encode() +
                 b"\r\n\r\n" + head)
    sent = [0]
    answered = threading.Event()

    def send():
        try:
            while sent[0] < length and not answered.is_set():
                piece = chunk[:min(len(chunk), length - sent[0])]
                sock.sendall(piece)
                sent[0] += len(piece)
            if not answered.is_set():
                sock.sendall(tail)
        except OSError:
            pass

    started = time.perf_counter()
    sender = threading.Thread(target=send)
    sender.start()
    answer, elapsed = read_answer(sock, started, 1 << 16, reset_ends=True)
    at_answer = sent[0]
    answered.set()
    sender.join()
    sock.close()
    status = answer.split(b"\r\n", 1)[0].decode(errors="replace")
    try:
        reply = json.loads(answer.partition(b"\r\n\r\n")[2] or b"{}")
    except ValueError:
        reply = {}
    outcome.append((status, reply.get("code"), reply.get("message"), elapsed, at_answer))


def run_longline(options):
    service = Service(options.service, options.extra)
    try:
        phones = ["137000002%02d" % i for i in range(options.bodies)]
        tokens = [sign_up(service, phone) for phone in phones]
        before, _ = service.memory()
        outcomes = []
        senders = [threading.Thread(target=send_long_line, args=(service.port, phone, token, options.mb, outcomes))
                   for phone, token in zip(phones, tokens)]
        for sender in senders:
            sender.start()
        for sender in senders:
            sender.join()
        peak, held = service.memory()
        for status, code, message, elapsed, at_answer in outcomes:
            print("%d MB one-line bill: %s, code %s, \"%s\" after %s s, with %.1f MB of the body sent" %
                  (options.mb, status, code, message, "%.1f" % elapsed if elapsed is not None else "-",
                   at_answer / 1e6))
        print("service peak memory (VmHWM): %.0f MiB before, %.0f MiB with %d bodies at once (holds %.0f MiB after)"
              % (before, peak, options.bodies, held))
        refused = len(outcomes) == options.bodies and all(
            code == 2003 and "行超过" in (message or "") for _, code, message, _, _ in outcomes)
        return {"peak MiB": peak, "complete": refused}
    finally:
        service.stop()


def run_memory(options):
    service = Service(options.service, ["--max-import-rows", str(max(options.rows, 200000)), *options.extra])
    try:
        phone = "13700000031"
        token = sign_up(service, phone)
        _, before = service.memory()
        results = multiprocessing.Queue()
        started = time.perf_counter()
        for index in range(options.imports):
            import_until_stored(service.port, phone, token, options.rows, index, results)
        elapsed = time.perf_counter() - started
        done = [results.get() for _ in range(options.imports)]
        _, after_imports = service.memory()
        time.sleep(options.idle)
        peak, idle = service.memory()
        stored = service.sql("SELECT COUNT(*) FROM records r JOIN users u ON u.id = r.user_id WHERE u.phone = ?",
                             phone)[0][0]
        codes = sorted({code for _, code, _, _, _ in done}, key=str)
        print("%d imports of %d rows one after another: %.1f s, codes %s, %d records stored of %d" %
              (options.imports, options.rows, elapsed, codes, stored, options.imports * options.rows))
        print("service memory (VmRSS): %.0f MB before, %.0f MB after the imports, %.0f MB after %d s idle; "
              "peak (VmHWM) %.0f MB" % (before * 1.048576, after_imports * 1.048576, idle * 1.048576, options.idle,
                                        peak * 1.048576))
        return {"idle MB": idle * 1.048576, "imports s": elapsed,
                "complete": codes == [1000] and stored == options.imports * options.rows}
    finally:
        service.stop()


def span(values):
    return "%.2f–%.2f (median %.2f)" % (min(values), max(values), statistics.median(values))


def judge(command, figures):
    """Prints each build's ranges and the targets beside this build's medians; whether they are met."""
    for name, rounds in figures.items():
        keys = [key for key in rounds[0] if key != "complete"]
        print("%s, %d rounds: %s%s" % (name, len(rounds), "; ".join(
            "%s %s" % (key, span([r[key] for r in rounds])) for key in keys),
            "" if all(r["complete"] for r in rounds) else "; SOMETHING FAILED in a round"))
    mine = figures["this build"]
    complete = all(r["complete"] for r in mine)
    median = lambda key, rounds=mine: statistics.median([r[key] for r in rounds])
    if command == "shares":
        ratio = median("during / alone")
        met = ratio <= SAVES_P99_RATIO_TARGET
        print("target: another user's save p99 during the imports <= %.1f x its p99 alone: %.2f x (%.1f / %.1f ms) %s"
              % (SAVES_P99_RATIO_TARGET, ratio, median("during p99 ms"), median("alone p99 ms"),
                 "PASS" if met else "FAIL"))
        peak, after = max(r["log peak MiB"] for r in mine), max(r["log after MiB"] for r in mine)
        log_met = peak <= LOG_PEAK_TARGET_MIB and after <= LOG_AFTER_TARGET_MIB
        print("target: the log's file at most %.0f MiB at its peak and %.0f MiB after, in every round: "
              "%.1f / %.1f MiB %s" % (LOG_PEAK_TARGET_MIB, LOG_AFTER_TARGET_MIB, peak, after,
                                     "PASS" if log_met else "FAIL"))
        met = met and log_met
    elif command == "lone":
        before = median("import s", figures["before"])
        ratio = median("import s") / before
        met = ratio <= LONE_IMPORT_RATIO_TARGET
        print("target: a lone import <= %.1f x the before build's time: %.2f s / %.2f s = %.2f x %s"
              % (LONE_IMPORT_RATIO_TARGET, median("import s"), before, ratio, "PASS" if met else "FAIL"))
    elif command == "memory":
        met = median("idle MB") <= IDLE_RSS_TARGET_MB
        print("target: resident after the idle time <= %.0f MB: %.0f MB %s" %
              (IDLE_RSS_TARGET_MB, median("idle MB"), "PASS" if met else "FAIL"))
    else:
        met = median("peak MiB") < LONG_LINE_PEAK_TARGET_MIB
        print("target: peak < %.0f MiB: %.0f MiB %s" % (LONG_LINE_PEAK_TARGET_MIB, median("peak MiB"),
                                                       "PASS" if met else "FAIL"))
    return met and complete


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=DEFAULT_SERVICE)
    parser.add_argument("--before", help="a service built from an earlier state, run in the same rounds for "
                                         "its figures beside these (its misses do not count)")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=SERVICE",
                        help="a further build run in the same rounds, its figures printed beside (repeat it)")
    parser.add_argument("--rounds", type=int, default=1, help="rounds, each running both builds (interleaved)")
    parser.add_argument("--extra", action="append", default=[],
                        help="an option passed on to the service (repeat it)")
    commands = parser.add_subparsers(dest="command", required=True)
    shares = commands.add_parser("shares")
    shares.add_argument("--imports", type=int, default=10)
    shares.add_argument("--rows", type=int, default=20000)
    shares.add_argument("--saves", type=int, default=300)
    shares.add_argument("--every", type=float, default=0.1,
                        help="seconds from one save's start to the next's while the imports run")
    shares.add_argument("--stall-list", type=int, default=0, metavar="ROWS",
                        help="a list of ROWS records asked for and left unread while the imports run")
    shares.add_argument("--hold-read", type=float, default=0, metavar="SECONDS",
                        help="a read transaction of another process held that long from the imports' start")
    lone = commands.add_parser("lone")
    lone.add_argument("--rows", type=int, default=20000)
    memory = commands.add_parser("memory")
    memory.add_argument("--imports", type=int, default=30)
    memory.add_argument("--rows", type=int, default=20000)
    memory.add_argument("--idle", type=float, default=15.0)
    longline = commands.add_parser("longline")
    longline.add_argument("--mb", type=int, default=200)
    longline.add_argument("--bodies", type=int, default=2)
    options = parser.parse_args()
    if options.command == "lone" and not options.before:
        parser.error("lone needs --before: its target is a ratio to that build's time")
    run = {"shares": run_shares, "lone": run_lone, "longline": run_longline, "memory": run_memory}[options.command]
    builds = [("before", options.before)] if options.before else []
    for also in options.also:
        name, _, binary = also.partition("=")
        if not binary or name in ("before", "this build"):
            parser.error("--also takes NAME=SERVICE, NAME other than 'before' and 'this build'")
        builds.append((name, binary))
    builds.append(("this build", options.service))
    figures = {name: [] for name, _ in builds}
    for round in range(options.rounds):
        for name, binary in (builds if round % 2 == 0 else builds[::-1]):
            print("== round %d of %d, %s: %s" % (round + 1, options.rounds, name, binary), flush=True)
            figures[name].append(run(argparse.Namespace(**{**vars(options), "service": binary})))
    print("==")
    sys.exit(0 if judge(options.command, figures) else 1)


if __name__ == "__main__":
    main()
