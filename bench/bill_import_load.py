#!/usr/bin/env python3
"""Bill imports beside other users' work, by hand (not a test); loopback only, bounded loops:

    bench/bill_import_load.py [--service build-rel/bin/moss_service] [--before OTHER] shares [--imports 10] [--rows 20000]
    bench/bill_import_load.py [--service build-rel/bin/moss_service] [--before OTHER] longline [--mb 200] [--bodies 2]
    bench/bill_import_load.py [--service build-rel/bin/moss_service] [--before OTHER] memory [--imports 30] [--rows 20000] [--idle 15]

--before runs the same load first on another build of the service (main before a change), so both
figures come from one run on one machine.

shares: one user's saves alone (--saves, one after another), then the same saves, one every
  --every seconds (0.1: a user saving now and then, not back to back), while another user runs ten
  imports of 20,000 distinct rows at once (each import its own process and connection; an import the
  service turns away because the user's share is taken is sent again 200 ms later, so the user keeps
  all ten going until every one is stored). Prints p50/p99/max of both, how long the imports took
  and how often they were turned away. Target: the saves' p99 under the imports below 50 ms
  (Release build).
memory: --imports imports of --rows distinct rows, one after another, each on a new connection (so
  the service may serve each on another of its threads), then --idle seconds of nothing; prints the
  service's resident memory (VmRSS) before, after the imports and after the idle time, and its
  peak. Target: resident memory after the idle time at most 300 MB; the saves' speed is the shares
  run's.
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
import statistics
import sys
import threading
import time

from availability_load import Service, p99, read_answer, sign_up
from service_load import post, record_body

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SAVES_P99_TARGET_MS = 50.0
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


def import_until_stored(port, phone, token, rows, index, results):
    """One import, sent again while the service turns it away for the user's share."""
    body = json.dumps({"phone": phone, "ledger": "私人", "ledger_type": "personal", "file_name": "bill%d.csv" % index,
                       "file_format": "txt", "content": distinct_bill(rows, index), "content_encoding": "text"},
                      ensure_ascii=False).encode()
    import http.client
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


def timed_saves(service, phone, token, count, prefix, stop=None, every=None):
    """Saves one after another (10 ms apart, or one starting every `every` seconds) until `count` are
    done, or, with `stop`, until it is set."""
    connection = service.connection(timeout=60)
    latencies = []
    failures = 0
    i = 0
    next_at = time.perf_counter()
    while (stop is None and i < count) or (stop is not None and not stop.is_set()):
        if every is not None:
            time.sleep(max(0.0, next_at - time.perf_counter()))
            next_at += every
        try:
            _, reply, elapsed = post(connection, "/mosstally/record/save", record_body(phone, "%s-%d" % (prefix, i)),
                                     token)
            latencies.append(elapsed)
            if reply.get("code") != 1000:
                failures += 1
        except Exception:
            failures += 1
            connection = service.connection(timeout=60)
        i += 1
        if every is None:
            time.sleep(0.01)
    return latencies, failures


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
    service = Service(options.service, ["--max-import-rows", str(max(options.rows, 200000)), *options.extra])
    try:
        importer, saver = "13700000011", "13700000012"
        importer_token = sign_up(service, importer)
        saver_token = sign_up(service, saver)
        # Warm the saver's connection and statements.
        timed_saves(service, saver, saver_token, 20, "warm")

        alone, alone_failed = timed_saves(service, saver, saver_token, options.saves, "alone")

        logged_before = len(service_save_times(service))
        results = multiprocessing.Queue()
        importers = [multiprocessing.Process(target=import_until_stored,
                                             args=(service.port, importer, importer_token, options.rows, index,
                                                   results))
                     for index in range(options.imports)]
        stop = threading.Event()
        during = {}

        def save_during():
            during["latencies"], during["failed"] = timed_saves(service, saver, saver_token, 0, "during", stop,
                                                                options.every)

        started = time.perf_counter()
        for process in importers:
            process.start()
        saver_thread = threading.Thread(target=save_during)
        saver_thread.start()
        done = [results.get() for _ in importers]
        elapsed = time.perf_counter() - started
        stop.set()
        saver_thread.join()
        for process in importers:
            process.join()
        stored = service.sql("SELECT COUNT(*) FROM records r JOIN users u ON u.id = r.user_id WHERE u.phone = ?",
                             importer)[0][0]
        codes = sorted({code for _, code, _, _, _ in done}, key=str)
        turned_away = sum(t for _, _, _, t, _ in done)
        latencies = during["latencies"]
        inside = service_save_times(service)[logged_before:]
        target_met = bool(latencies) and p99(latencies) * 1000 < SAVES_P99_TARGET_MS
        print("saves of another user alone:          %s, %d failed" % (describe(alone), alone_failed))
        print("the same, one every %.2f s, during %d imports of %d rows: %s, %d failed" %
              (options.every, options.imports, options.rows, describe(latencies), during["failed"]))
        if inside:
            print("  the same saves inside the service (its request log): p50 %.0f ms, p99 %.0f ms, max %.0f ms" %
                  (statistics.median(inside), p99(inside), max(inside)))
        print("  imports: all done in %.1f s, codes %s, %d records stored of %d, turned away %d times (user's share)"
              % (elapsed, codes, stored, options.imports * options.rows, turned_away))
        print("  target: saves' p99 during the imports < %.0f ms: %.1f ms %s" %
              (SAVES_P99_TARGET_MS, p99(latencies) * 1000 if latencies else float("nan"),
               "PASS" if target_met else "FAIL"))
        complete = stored == options.imports * options.rows and codes == [1000]
        return target_met and complete and alone_failed == 0 and during["failed"] == 0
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
        met = peak < LONG_LINE_PEAK_TARGET_MIB
        print("service peak memory (VmHWM): %.0f MiB before, %.0f MiB with %d bodies at once (holds %.0f MiB after)"
              % (before, peak, options.bodies, held))
        print("  target: peak < %.0f MiB: %.0f MiB %s" % (LONG_LINE_PEAK_TARGET_MIB, peak, "PASS" if met else "FAIL"))
        refused = len(outcomes) == options.bodies and all(
            code == 2003 and "行超过" in (message or "") for _, code, message, _, _ in outcomes)
        return met and refused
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
        met = idle * 1.048576 <= IDLE_RSS_TARGET_MB
        print("  target: resident after the idle time <= %.0f MB: %.0f MB %s" %
              (IDLE_RSS_TARGET_MB, idle * 1.048576, "PASS" if met else "FAIL"))
        return met and codes == [1000] and stored == options.imports * options.rows
    finally:
        service.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build-rel", "bin", "moss_service"))
    parser.add_argument("--before", help="a service built from an earlier state, run first in the same run for "
                                         "its figures beside these (its misses do not count)")
    parser.add_argument("--extra", action="append", default=[],
                        help="an option passed on to the service (repeat it)")
    commands = parser.add_subparsers(dest="command", required=True)
    shares = commands.add_parser("shares")
    shares.add_argument("--imports", type=int, default=10)
    shares.add_argument("--rows", type=int, default=20000)
    shares.add_argument("--saves", type=int, default=300)
    shares.add_argument("--every", type=float, default=0.1,
                        help="seconds from one save's start to the next's while the imports run")
    memory = commands.add_parser("memory")
    memory.add_argument("--imports", type=int, default=30)
    memory.add_argument("--rows", type=int, default=20000)
    memory.add_argument("--idle", type=float, default=15.0)
    longline = commands.add_parser("longline")
    longline.add_argument("--mb", type=int, default=200)
    longline.add_argument("--bodies", type=int, default=2)
    options = parser.parse_args()
    run = {"shares": run_shares, "longline": run_longline, "memory": run_memory}[options.command]
    if options.before:
        print("== before: %s" % options.before)
        run(argparse.Namespace(**{**vars(options), "service": options.before}))
        print("== this build: %s" % options.service)
    ok = run(options)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
