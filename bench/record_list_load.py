#!/usr/bin/env python3
"""The whole record list from the local service, by hand (not a test):

    bench/record_list_load.py [--service build-release/bin/moss_service] [--baseline OTHER_BINARY]
                              [--records 200000] [--runs 3] [--readers 8] [--busy-per-core 2]

Starts moss_service on a free port with a fresh data folder, registers one account, stops the
service and writes RECORDS records of that account into its SQLite file (as
bench/record_stats_load.py does), starts it again and asks GET /mosstally/record/list/{phone} for
the whole history RUNS times over one keep-alive connection. For each run it prints the time to the
first byte and to the last, the reply's rows, size and hash (the same bytes from any build), and
the service's peak resident memory so far (VmHWM of /proc/<pid>/status) and its resident memory
after the reply (VmRSS). Target: the whole list within 2 s (the best run; a quiet machine).

With --readers N (8 by default; 0 skips it), N clients then ask for the same list at once, each
RUNS times back to back, while BUSY-PER-CORE loops per core spin beside them (two by default): no
list may be refused or come cut short, whatever the clock says; it prints each reader's times.

With --baseline, a second service (another build) gets a data folder of its own with the same
records, and every step runs on the two in turn, the given service first, so that the machine's
load falls on both alike. Targets apply to --service only; the baseline's figures stand beside them.
The load on the machine (1-minute load average) is printed before and after. Exits 1 on a miss."""

import argparse
import hashlib
import json
import multiprocessing
import os
import statistics
import sys
import threading
import time

from record_stats_load import FIRST, LAST, PHONE, ROOT, Service, seed, signed_in

WHOLE_TARGET_S = 2.0


def memory(pid):
    """VmHWM and VmRSS of the process, in MiB."""
    values = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmHWM"], values["VmRSS"]


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


class Listed:
    """One service with its account and RECORDS records, started."""

    def __init__(self, binary, records):
        self.binary = binary
        self.service = Service(binary)
        self.service.start()
        self.token = signed_in(self.service)
        self.service.stop()
        seed(self.service.database, records)
        self.service.start()
        self.path = "/mosstally/record/list/%s?start=%s&end=%s" % (PHONE, FIRST.isoformat(), LAST.isoformat())

    def ask(self, connection):
        """One list: (status, code, rows, bytes, sha, first byte s, whole s)."""
        started = time.perf_counter()
        connection.request("GET", self.path, headers={"Authorization": "Bearer " + self.token})
        response = connection.getresponse()
        first = time.perf_counter() - started
        body = response.read()
        elapsed = time.perf_counter() - started
        try:
            reply = json.loads(body)
            code = reply.get("code")
            rows = len(reply["data"]) if code == 1000 else -1
        except ValueError:
            code, rows = None, -1
        return response.status, code, rows, len(body), hashlib.sha256(body).hexdigest()[:16], first, elapsed


def spin(stop):
    while not stop.is_set():
        pass


def whole_runs(listed, runs):
    connection = listed.service.connection()
    pid = listed.service.process.pid
    wholes = []
    ok = True
    for run in range(1, runs + 1):
        status, code, rows, size, sha, first, elapsed = listed.ask(connection)
        hwm, rss = memory(pid)
        print("  run %d: HTTP %d, code %s, %d rows, %d bytes (sha256 %s), first byte %.2f s, whole %.2f s; "
              "service peak %.1f MiB, resident after %.1f MiB" %
              (run, status, code, rows, size, sha, first, elapsed, hwm, rss))
        wholes.append(elapsed)
        ok = ok and rows == listed.records
    connection.close()
    return min(wholes), ok


def readers_at_once(listed, readers, runs):
    results = [[] for _ in range(readers)]

    def reader(i):
        # A connection of its own for each list: reading a list here takes longer than the
        # service keeps an idle connection open.
        for _ in range(runs):
            connection = listed.service.connection()
            connection.timeout = 600
            try:
                results[i].append(listed.ask(connection))
            except Exception as e:  # a reply cut off counts as a refusal
                results[i].append((0, None, -1, 0, "", 0.0, 0.0))
                print("    reader %d: %s" % (i, e))
            connection.close()

    threads = [threading.Thread(target=reader, args=(i,)) for i in range(readers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    refused = 0
    times = []
    for i, rows in enumerate(results):
        line = []
        for status, code, got, size, sha, first, elapsed in rows:
            if status != 200 or code != 1000 or got != listed.records:
                refused += 1
                line.append("REFUSED(%s/%s/%d)" % (status, code, got))
            else:
                times.append(elapsed)
                line.append("%.1f s" % elapsed)
        print("    reader %d: %s" % (i, ", ".join(line)))
    if times:
        print("    %d lists whole: median %.2f s, worst %.2f s; %d refused or cut" %
              (len(times), statistics.median(times), max(times), refused))
    return refused


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build-release", "bin", "moss_service"))
    parser.add_argument("--baseline")
    parser.add_argument("--records", type=int, default=200_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--readers", type=int, default=8)
    parser.add_argument("--busy-per-core", type=int, default=2)
    options = parser.parse_args()
    print("load average before: %s" % load_average())
    services = [Listed(options.service, options.records)]
    if options.baseline:
        services.append(Listed(options.baseline, options.records))
    for listed in services:
        listed.records = options.records
    failed = False
    try:
        print("%d records of one account, %s to %s" % (options.records, FIRST, LAST))
        best = {}
        for listed in services:
            print("whole list, %s:" % listed.binary)
            best[listed], whole = whole_runs(listed, options.runs)
            if listed is services[0]:
                failed = failed or not whole
        if options.readers > 0:
            stop = multiprocessing.Event()
            spinners = [multiprocessing.Process(target=spin, args=(stop,))
                        for _ in range(options.busy_per_core * os.cpu_count())]
            for p in spinners:
                p.start()
            try:
                refusals = {}
                for listed in services:
                    print("%d readers at once beside %d busy loops, %s:" %
                          (options.readers, len(spinners), listed.binary))
                    refusals[listed] = readers_at_once(listed, options.readers, options.runs)
            finally:
                stop.set()
                for p in spinners:
                    p.join()
        print("load average after: %s" % load_average())
        own = services[0]
        beside = services[1] if len(services) > 1 else None
        line = "whole list of %d records (best of %d)" % (options.records, options.runs)
        met = best[own] < WHOLE_TARGET_S
        print("%-58s %7.2f s (target < %.0f s) %s%s" %
              (line, best[own], WHOLE_TARGET_S, "PASS" if met else "FAIL",
               "   beside %.2f s" % best[beside] if beside else ""))
        failed = failed or not met
        if options.readers > 0:
            met = refusals[own] == 0
            print("%-58s %7d   (target 0) %s%s" %
                  ("%d readers beside busy loops: lists refused or cut" % options.readers, refusals[own],
                   "PASS" if met else "FAIL", "   beside %d" % refusals[beside] if beside else ""))
            failed = failed or not met
        return 1 if failed else 0
    finally:
        for listed in services:
            listed.service.stop()


if __name__ == "__main__":
    sys.exit(main())
