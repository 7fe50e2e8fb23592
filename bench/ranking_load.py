#!/usr/bin/env python3
"""The leaderboards of the local service with 10,000 participants and 1,000,000 records, by hand
(not a test):

    bench/ranking_load.py [--service build/bin/moss_service] [--users 10000] [--records 1000000]

Starts moss_service on a free port with a fresh data folder, registers one account, stops the
service and writes USERS accounts (each with its own ledger and a consent to take part) and RECORDS
records spread over them and over 2026 into its SQLite file, starts it again and times
GET /mosstally/ranking/{phone} for every metric and period. Each board is asked 10 times over one
keep-alive connection after one warm-up; it prints the best, the median and the worst, and each
board's median beside its target (under 500 ms) with PASS or FAIL; exits 1 on a miss or a wrong
board."""

import argparse
import hashlib
import os
import random
import sqlite3
import statistics
import sys
from datetime import date, timedelta

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PASSWORD = hashlib.sha256(b"Abcdefg1!").hexdigest()
PHONE = "13500000001"
FIRST = date(2026, 1, 1)
LAST = date(2026, 12, 31)


from bench_targets import BenchTargets
# The service and the request helper of the statistics load run.
from record_stats_load import Service, register, request


def seed(database, users, count):
    rng = random.Random(20261215)
    db = sqlite3.connect(database)
    me = db.execute("SELECT id FROM users WHERE phone = ?", (PHONE,)).fetchone()[0]
    db.executemany("INSERT INTO users (phone, password_hash, password_salt, password_iterations, age_group, "
                   "created_at, nickname) VALUES (?, 'h', 's', 1, 'adult', '2026-01-01 00:00:00', ?)",
                   [("137%08d" % i, "用户%d" % i if i % 3 else "") for i in range(users - 1)])
    ids = [row[0] for row in db.execute("SELECT id FROM users")]
    db.executemany("INSERT INTO ledgers (user_id, name, ledger_type, is_system, created_at) "
                   "VALUES (?, '私人', 'personal', 1, '2026-01-01 00:00:00')",
                   [(i,) for i in ids if i != me])
    ledger_of = {user: ledger for ledger, user in db.execute("SELECT id, user_id FROM ledgers WHERE name = '私人'")}
    db.executemany("INSERT INTO park_ranking_consents (user_id, authorized, region, gender, age, occupation, "
                   "updated_at) VALUES (?, 1, 0, 0, 0, 0, '2026-01-01 00:00:00')", [(i,) for i in ids])
    span = (LAST - FIRST).days + 1
    batch = []
    for n in range(count):
        user = rng.choice(ids)
        day = FIRST + timedelta(days=rng.randrange(span))
        batch.append((user, ledger_of[user], "餐饮", rng.randrange(1, 500_000) * 10_000, "",
                      1 if rng.random() < 0.7 else 0, 1, day.isoformat(), "12:00", "rk-%d" % n,
                      "2026-01-01 00:00:00"))
        if len(batch) == 100_000:
            db.executemany("INSERT INTO records (user_id, ledger_id, category, amount_micros, description, "
                           "is_expense, is_posted, record_date, record_time, client_request_id, created_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", batch)
            batch = []
    if batch:
        db.executemany("INSERT INTO records (user_id, ledger_id, category, amount_micros, description, "
                       "is_expense, is_posted, record_date, record_time, client_request_id, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", batch)
    db.commit()
    db.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build", "bin", "moss_service"))
    parser.add_argument("--users", type=int, default=10_000)
    parser.add_argument("--records", type=int, default=1_000_000)
    options = parser.parse_args()
    service = Service(options.service)
    service.start()
    try:
        connection = service.connection()
        register(connection, service.database)
        connection.close()
        service.stop()

        seed(service.database, options.users, options.records)
        service.start()
        connection = service.connection()
        reply, _ = request(connection, "POST", "/mosstally/api/login", {"phone": PHONE, "password": PASSWORD})
        token = reply["access_token"]
        print("%d participants, %d records in %s" % (options.users, options.records, FIRST.year))
        medians = []
        problems = []
        for metric in ("balance", "active", "expense", "income"):
            for period in ("day", "week", "month", "year"):
                path = "/mosstally/ranking/%s?metric=%s&period=%s&limit=300" % (PHONE, metric, period)
                request(connection, "GET", path, token=token)
                times = []
                for _ in range(10):
                    reply, elapsed = request(connection, "GET", path, token=token)
                    times.append(elapsed * 1000)
                if reply.get("code") != 1000 or reply["data"]["total_users"] != options.users:
                    problems.append("%s/%s: %s" % (metric, period, str(reply)[:200]))
                medians.append(("%s %s" % (metric, period), statistics.median(times)))
                print("%-8s %-6s best %7.1f ms  median %7.1f ms  worst %7.1f ms" %
                      (metric, period, min(times), statistics.median(times), max(times)))
        targets = BenchTargets()
        for name, median in medians:
            targets.below("%s, median" % name, median, 500)
        targets.holds("every board answered with all participants", not problems)
        if problems:
            print("\n".join(problems))
        return targets.finish()
    finally:
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
