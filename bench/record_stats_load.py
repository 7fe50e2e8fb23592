#!/usr/bin/env python3
"""The day sums of the local service over 100,000 records, by hand (not a test):

    bench/record_stats_load.py [--service build/bin/moss_service] [--records 100000]

Starts moss_service on a free port with a fresh data folder, registers one account, stops the
service and writes RECORDS records of that account into its SQLite file (2019-01-01 to 2026-03-15,
three own ledgers, both kinds, posted or not), starts it again and times
GET /mosstally/record/stats/{phone} for the whole history: over all own ledgers, posted only, and
one ledger. Each is asked 20 times over one keep-alive connection after one warm-up; it prints the
best, the median and the worst, checks the sums against the file, and prints each median beside its
target (under 200 ms) with PASS or FAIL; exits 1 on a miss or a wrong sum."""

import argparse
import hashlib
import http.client
import json
import os
import random
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
from datetime import date, timedelta
from decimal import Decimal

from bench_targets import BenchTargets

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PASSWORD = hashlib.sha256(b"Abcdefg1!").hexdigest()
PHONE = "13500000001"
FIRST = date(2019, 1, 1)
LAST = date(2026, 3, 15)


class Service:
    def __init__(self, binary):
        self.binary = binary
        self.dir = tempfile.TemporaryDirectory(prefix="moss_stats_bench_")
        self.data = os.path.join(self.dir.name, "data")
        os.makedirs(self.data)
        self.database = os.path.join(self.data, "moss_service.sqlite")
        self.process = None

    def start(self):
        self.log = open(os.path.join(self.dir.name, "service.log"), "w+")
        self.process = subprocess.Popen([self.binary, "--port", "0", "--data-dir", self.data, "--lift-abuse-limits"],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + 10
        while time.time() < deadline:
            self.log.seek(0)
            for line in self.log:
                try:
                    record = json.loads(line)
                except ValueError:
                    continue
                if record.get("msg") == "本地服务已启动":
                    self.port = record["port"]
                    return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        sys.exit("the service did not start; see " + self.log.name)

    def stop(self):
        self.process.terminate()
        self.process.wait(10)

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)


def request(connection, method, path, body=None, token=None):
    headers = {"Content-Type": "application/json; charset=utf-8"}
    if token:
        headers["Authorization"] = "Bearer " + token
    started = time.perf_counter()
    connection.request(method, path, json.dumps(body) if body is not None else None, headers)
    response = connection.getresponse()
    # Amounts as exact decimals, so the sums are checked to the micro.
    reply = json.loads(response.read(), parse_float=Decimal)
    return reply, time.perf_counter() - started


def seed(database, count):
    """Writes `count` records of the account; answers the expected micros per posted flag."""
    rng = random.Random(20260315)
    db = sqlite3.connect(database)
    user = db.execute("SELECT id FROM users WHERE phone = ?", (PHONE,)).fetchone()[0]
    db.execute("INSERT INTO ledgers (user_id, name, ledger_type, is_system, created_at) "
               "VALUES (?, '家庭', 'personal', 0, '2026-01-01 00:00:00')", (user,))
    ledgers = {name: i for i, name in db.execute("SELECT id, name FROM ledgers WHERE user_id = ?", (user,))}
    ledger_ids = list(ledgers.values())
    span = (LAST - FIRST).days + 1
    rows = []
    for i in range(count):
        day = FIRST + timedelta(days=rng.randrange(span))
        rows.append((user, rng.choice(ledger_ids), "餐饮", rng.randrange(1, 5_000_000) * 10_000, "",
                     1 if rng.random() < 0.8 else 0, 1 if rng.random() < 0.7 else 0, day.isoformat(),
                     "%02d:%02d" % (rng.randrange(24), rng.randrange(60)), "rec-bench-%d" % i,
                     "2026-03-15 00:00:00"))
    db.executemany("INSERT INTO records (user_id, ledger_id, category, amount_micros, description, is_expense, "
                   "is_posted, record_date, record_time, client_request_id, created_at) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    expected = {}
    for posted in (None, 1):
        where = "user_id = ?" + (" AND is_posted = 1" if posted else "")
        expected[posted] = db.execute(
            "SELECT COALESCE(SUM(CASE WHEN is_expense = 0 THEN amount_micros END), 0), "
            "COALESCE(SUM(CASE WHEN is_expense = 1 THEN amount_micros END), 0), COUNT(DISTINCT record_date) "
            "FROM records WHERE " + where, (user,)).fetchone()
    db.close()
    return expected


def register(connection, database, phone=PHONE):
    """Registers `phone` with the code the service wrote to its outbox; exits when that fails."""
    request(connection, "POST", "/mosstally/api/send_code/register", {"phone": phone})
    db = sqlite3.connect("file:%s?mode=ro" % database, uri=True)
    code = db.execute("SELECT code FROM sms_outbox WHERE phone = ? ORDER BY id DESC LIMIT 1", (phone,)).fetchone()[0]
    db.close()
    reply, _ = request(connection, "POST", "/mosstally/api/register",
                       {"phone": phone, "password": PASSWORD, "code": code, "agree": True, "age_group": "adult"})
    if reply["code"] != 1000:
        sys.exit("registration failed: %s" % reply)


def signed_in(service, phone=PHONE):
    """Registers `phone` and signs it in; its access token."""
    connection = service.connection()
    register(connection, service.database, phone)
    reply, _ = request(connection, "POST", "/mosstally/api/login", {"phone": phone, "password": PASSWORD})
    connection.close()
    return reply["access_token"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build", "bin", "moss_service"))
    parser.add_argument("--records", type=int, default=100_000)
    options = parser.parse_args()
    service = Service(options.service)
    service.start()
    try:
        connection = service.connection()
        register(connection, service.database)
        reply, _ = request(connection, "POST", "/mosstally/api/login", {"phone": PHONE, "password": PASSWORD})
        token = reply["access_token"]
        connection.close()
        service.stop()

        expected = seed(service.database, options.records)
        service.start()
        connection = service.connection()
        base = "/mosstally/record/stats/%s?start=%s&end=%s" % (PHONE, FIRST.isoformat(), LAST.isoformat())
        runs = [("whole history, all own ledgers", base, None),
                ("whole history, posted only", base + "&is_posted=true", 1),
                ("whole history, ledger 私人", base + "&ledger=" + urllib.parse.quote("私人"), "ledger")]
        problems = []
        medians = []
        print("%d records of one account, %s to %s" % (options.records, FIRST, LAST))
        for name, path, check in runs:
            request(connection, "GET", path, token=token)
            times = []
            for _ in range(20):
                reply, elapsed = request(connection, "GET", path, token=token)
                times.append(elapsed * 1000)
            if reply.get("code") != 1000:
                problems.append("%s: %s" % (name, reply))
                continue
            rows = reply["data"]
            if check != "ledger":
                income = int(sum(Decimal(r["income"]) for r in rows) * 1_000_000)
                expense = int(sum(Decimal(r["expense"]) for r in rows) * 1_000_000)
                want = expected[check]
                if (income, expense, len(rows)) != tuple(want):
                    problems.append("%s: sums %s, rows %d; the file says %s" % (name, (income, expense), len(rows), want))
            medians.append((name, statistics.median(times)))
            print("%-34s %5d rows  best %7.1f ms  median %7.1f ms  worst %7.1f ms" %
                  (name, len(rows), min(times), statistics.median(times), max(times)))
        targets = BenchTargets()
        for name, median in medians:
            targets.below("%s, median" % name, median, 200)
        targets.holds("every reply's sums and rows as the file holds them", not problems)
        if problems:
            print("\n".join(problems))
        return targets.finish()
    finally:
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
