#!/usr/bin/env python3
"""The whole record list of 1,000,000 records from the local service, by hand (not a test):

    bench/record_list_load.py [--service build/bin/moss_service] [--records 1000000] [--runs 2]

Starts moss_service on a free port with a fresh data folder, registers one account, stops the
service and writes RECORDS records of that account into its SQLite file (as
bench/record_stats_load.py does), starts it again and asks GET /mosstally/record/list/{phone} for
the whole history RUNS times over one keep-alive connection. For each run it prints the time to the
first byte and to the last, the reply's rows, size and hash (the same bytes from any build), and
the service's peak resident memory so far (VmHWM of /proc/<pid>/status) and its resident memory
after the reply (VmRSS)."""

import argparse
import hashlib
import json
import os
import sqlite3
import sys
import time

from record_stats_load import FIRST, LAST, PASSWORD, PHONE, ROOT, Service, request, seed


def memory(pid):
    """VmHWM and VmRSS of the process, in MiB."""
    values = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                values[key] = int(rest.split()[0]) / 1024
    return values["VmHWM"], values["VmRSS"]


def sign_in(service):
    connection = service.connection()
    request(connection, "POST", "/mosstally/api/send_code/register", {"phone": PHONE})
    db = sqlite3.connect("file:%s?mode=ro" % service.database, uri=True)
    code = db.execute("SELECT code FROM sms_outbox WHERE phone = ? ORDER BY id DESC LIMIT 1", (PHONE,)).fetchone()[0]
    db.close()
    reply, _ = request(connection, "POST", "/mosstally/api/register",
                       {"phone": PHONE, "password": PASSWORD, "code": code, "agree": True, "age_group": "adult"})
    if reply["code"] != 1000:
        sys.exit("registration failed: %s" % reply)
    reply, _ = request(connection, "POST", "/mosstally/api/login", {"phone": PHONE, "password": PASSWORD})
    connection.close()
    return reply["access_token"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build", "bin", "moss_service"))
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=2)
    options = parser.parse_args()
    service = Service(options.service)
    service.start()
    try:
        token = sign_in(service)
        service.stop()
        seed(service.database, options.records)
        service.start()
        pid = service.process.pid
        print("%d records of one account, %s to %s; service %s" % (options.records, FIRST, LAST, options.service))
        hwm, rss = memory(pid)
        print("after start:  peak %7.1f MiB  resident %7.1f MiB" % (hwm, rss))
        connection = service.connection()
        path = "/mosstally/record/list/%s?start=%s&end=%s" % (PHONE, FIRST.isoformat(), LAST.isoformat())
        failed = False
        for run in range(1, options.runs + 1):
            started = time.perf_counter()
            connection.request("GET", path, headers={"Authorization": "Bearer " + token})
            response = connection.getresponse()
            first = time.perf_counter() - started
            body = response.read()
            elapsed = time.perf_counter() - started
            reply = json.loads(body)
            rows = len(reply["data"]) if reply.get("code") == 1000 else -1
            del reply
            hwm, rss = memory(pid)
            print("run %d: %s, %d rows, %d bytes (sha256 %s), first byte %.2f s, whole %.2f s; "
                  "service peak %.1f MiB, resident after %.1f MiB" %
                  (run, response.getheader("Transfer-Encoding") or "length " + str(response.getheader("Content-Length")),
                   rows, len(body), hashlib.sha256(body).hexdigest()[:16], first, elapsed, hwm, rss))
            del body
            failed = failed or rows != options.records
        return 1 if failed else 0
    finally:
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
