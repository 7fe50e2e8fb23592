#!/usr/bin/env python3
"""The data file's log while the service's own readers overlap, by hand (not a test):

    bench/log_bound_load.py [--service build-release/bin/moss_service] [--records 75000]
                            [--readers 6] [--save-every 0.1] [--seconds 600]

Starts moss_service on a free port with a fresh data folder, registers two accounts, writes
RECORDS records of the first into its file (as bench/record_stats_load.py does) and starts it
again. Then, for SECONDS, READERS clients ask for the first account's whole record list back to
back (each list read whole by the client, a new connection each time), so that one read always
begins while another still reads, while the second account saves a record every SAVE_EVERY
seconds. The log file (moss_service.sqlite-wal) is looked at every 20 ms. Once the load stops, it
waits (at most 60 s) for the log file to come back.

Prints the log file's largest size and its size after, the lists and saves answered, refused or
cut, their times, and how long new reads waited while the log was brought back (from the service's
own lines "数据日志已重新开始，等候的读取继续": each hold's length and its longest wait). Targets:
the log file under 64 MiB all along and under 16 MiB after, no list or save refused or cut, and no
read waiting 5 s or more. The load on the machine (1-minute load average) is printed before and
after. Exits 1 on a miss."""

import argparse
import json
import os
import statistics
import sys
import threading
import time

from record_stats_load import PHONE, ROOT, Service, request, seed, signed_in

MIB = 1024 * 1024
SAVER = "13500000002"


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p * (len(values) - 1) + 0.5))] if values else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build-release", "bin", "moss_service"))
    parser.add_argument("--records", type=int, default=75_000)
    parser.add_argument("--readers", type=int, default=6)
    parser.add_argument("--save-every", type=float, default=0.1)
    parser.add_argument("--seconds", type=float, default=600)
    options = parser.parse_args()

    service = Service(options.service)
    service.start()
    try:
        lister = signed_in(service)
        saver = signed_in(service, SAVER)
        service.stop()
        seed(service.database, options.records)
        service.start()
        wal = service.database + "-wal"
        print("load average before: %s" % load_average())
        print("%d records listed by %d readers back to back, a save every %.2f s, for %.0f s; service %s" %
              (options.records, options.readers, options.save_every, options.seconds, options.service))

        stop = threading.Event()
        largest = [0]
        lists = []  # (ok, seconds)
        saves = []
        lock = threading.Lock()

        def watch():
            while not stop.is_set():
                try:
                    largest[0] = max(largest[0], os.stat(wal).st_size)
                except OSError:
                    pass
                time.sleep(0.02)

        def read_lists():
            path = "/mosstally/record/list/%s?start=2019-01-01&end=2026-12-31" % PHONE
            while not stop.is_set():
                connection = service.connection()
                connection.timeout = 300
                started = time.perf_counter()
                ok = False
                try:
                    connection.request("GET", path, headers={"Authorization": "Bearer " + lister})
                    response = connection.getresponse()
                    body = response.read()
                    ok = (response.status == 200 and body.startswith(b'{"code":1000') and body.endswith(b"}")
                          and body.count(b'"id":') >= options.records)
                except Exception as e:
                    print("  list failed: %s" % e)
                elapsed = time.perf_counter() - started
                connection.close()
                with lock:
                    lists.append((ok, elapsed))

        def save():
            connection = service.connection()
            begun = time.monotonic()
            n = 0
            while not stop.is_set():
                body = {"phone": SAVER, "category": "餐饮", "amount": 12.5, "description": "午饭",
                        "is_expense": True, "is_posted": True, "record_date": "2026-03-05", "record_time": "12:30",
                        "client_request_id": "log-bound-%d" % n, "ledger": "私人"}
                ok = False
                try:
                    reply, elapsed = request(connection, "POST", "/mosstally/record/save", body, saver)
                    ok = reply.get("code") == 1000
                except Exception as e:
                    print("  save failed: %s" % e)
                    elapsed = 0.0
                    connection = service.connection()
                with lock:
                    saves.append((ok, elapsed))
                n += 1
                time.sleep(max(0.0, begun + n * options.save_every - time.monotonic()))

        threads = [threading.Thread(target=watch), threading.Thread(target=save)]
        threads += [threading.Thread(target=read_lists) for _ in range(options.readers)]
        for t in threads:
            t.start()
        time.sleep(options.seconds)
        stop.set()
        for t in threads:
            t.join()
        # Back, once nothing is written.
        deadline = time.monotonic() + 60
        after = os.stat(wal).st_size if os.path.exists(wal) else 0
        while after >= 16 * MIB and time.monotonic() < deadline:
            time.sleep(0.1)
            after = os.stat(wal).st_size if os.path.exists(wal) else 0
        print("load average after: %s" % load_average())

        holds = []
        stalls = 0
        service.log.flush()
        with open(service.log.name) as log:
            for line in log:
                try:
                    record = json.loads(line)
                except ValueError:
                    continue
                if record.get("msg") == "数据日志已重新开始，等候的读取继续":
                    holds.append(record)
                elif record.get("msg") == "读取迟迟未结束，等候的读取先行继续":
                    stalls += 1
        list_times = [s for ok, s in lists if ok]
        save_times = [s for ok, s in saves if ok]
        refused_lists = sum(1 for ok, _ in lists if not ok)
        refused_saves = sum(1 for ok, _ in saves if not ok)
        print("lists: %d whole, %d refused or cut; median %.2f s, p99 %.2f s, worst %.2f s" %
              (len(list_times), refused_lists, statistics.median(list_times) if list_times else 0,
               percentile(list_times, 0.99), max(list_times) if list_times else 0))
        print("saves: %d answered, %d refused; median %.0f ms, p99 %.0f ms, worst %.0f ms" %
              (len(save_times), refused_saves, 1000 * (statistics.median(save_times) if save_times else 0),
               1000 * percentile(save_times, 0.99), 1000 * (max(save_times) if save_times else 0)))
        waits = [h.get("longest_wait_ms", 0) for h in holds]
        held = [h.get("held_ms", 0) for h in holds]
        print("the log started over %d times with new reads held; reads held for median %.0f ms, longest %.0f ms; "
              "%d reads waited, the longest %.0f ms (median of the holds' longest %.0f ms); %d holds let go as stalled" %
              (len(holds), statistics.median(held) if held else 0, max(held) if held else 0,
               sum(h.get("reads_waited", 0) for h in holds), max(waits) if waits else 0,
               statistics.median(waits) if waits else 0, stalls))

        failed = False

        def target(what, value, unit, limit, met):
            nonlocal failed
            print("%-58s %9.1f %-4s (target < %s %s) %s" % (what, value, unit, limit, unit, "PASS" if met else "FAIL"))
            failed = failed or not met

        target("log file, largest", largest[0] / MIB, "MiB", 64, largest[0] < 64 * MIB)
        target("log file, after the load", after / MIB, "MiB", 16, after < 16 * MIB)
        target("lists and saves refused or cut", refused_lists + refused_saves, "", 1,
               refused_lists + refused_saves == 0)
        target("longest wait of a new read", max(waits) if waits else 0, "ms", 5000,
               (max(waits) if waits else 0) < 5000)
        return 1 if failed else 0
    finally:
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
