#!/usr/bin/env python3
"""The books of a busy ledger read from the local service, by hand (not a test); loopback only:

    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build-release --target moss_service
    bench/acct_books_load.py [--service build-release/bin/moss_service] [--lines 50000] [--rounds 20]

Starts moss_service with a fresh data folder, registers FULL books for a business ledger, stops it
and writes a year of posted vouchers straight into its database (two lines each, 50,000 lines over
40 subjects, some reversed by red vouchers), starts it again and reads "book/general",
"book/journal" and "book/trial-balance" of the whole year, "book/detail" of one month and
"book/trial-balance" of December, each --rounds times (at least 100). Prints the p50 and p99 per
book with the row counts and the target beside each (p99 at most 30 ms for the month's detail and the
journal, under 100 ms for the others), PASS or FAIL, and checks
the general ledger's totals against a direct SQL sum; exits non-zero when a book misses its target
or a total differs."""

import argparse
import json
import os
import random
import sqlite3
import statistics
import subprocess
import sys
import time
from decimal import Decimal

from availability_load import Service, sign_up
from service_load import post

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PHONE = "13900000803"
YEAR = 2026
# 40 leaf subjects: the six money subjects and 34 children under five other subjects of the chart.
CHILDREN = (8, 8, 6, 6, 6)
MONEY = ["101", "102", "10301", "10302", "10303", "10304"]
TARGET_P99_MS = 100
# The long reads, a month's detail and a subject's journal of the year (quiet machine).
LONG_TARGET_P99_MS = 30


def get_bytes(connection, path, query, token):
    """The reply's bytes and the seconds until its last byte came."""
    started = time.perf_counter()
    connection.request("GET", path + "?" + "&".join("%s=%s" % kv for kv in query),
                       headers={"Authorization": "Bearer " + token})
    response = connection.getresponse()
    body = response.read()
    return body, time.perf_counter() - started


def get(connection, path, query, token):
    # Timed to the last byte of the reply; decoding it here is the bench's own work.
    body, elapsed = get_bytes(connection, path, query, token)
    return json.loads(body, parse_float=Decimal), elapsed


def seed(database, ledger, lines):
    rng = random.Random(20261215)
    db = sqlite3.connect(database)
    leaves = list(MONEY)
    parents = [code for (code,) in db.execute("SELECT code FROM acct_subjects WHERE ledger_id = ? AND is_leaf = 1 "
                                              "AND parent_code = '' ORDER BY code", (ledger,)) if code not in MONEY]
    for parent, count in zip(parents, CHILDREN):
        direction, category = db.execute("SELECT direction, category FROM acct_subjects WHERE ledger_id = ? AND code = ?",
                                         (ledger, parent)).fetchone()
        db.execute("UPDATE acct_subjects SET is_leaf = 0 WHERE ledger_id = ? AND code = ?", (ledger, parent))
        for n in range(1, count + 1):
            code = "%s%02d" % (parent, n)
            db.execute("INSERT INTO acct_subjects (ledger_id, code, name, parent_code, level, direction, category, "
                       "is_leaf, is_active) VALUES (?, ?, ?, ?, 2, ?, ?, 1, 1)",
                       (ledger, code, "子目" + code, parent, direction, category))
            leaves.append(code)
    vouchers = lines // 2
    numbers = {}
    for n in range(vouchers):
        month = rng.randrange(1, 13)
        day = "%d-%02d-%02d" % (YEAR, month, rng.randrange(1, 29))
        numbers[month] = numbers.get(month, 0) + 1
        # A reversed voucher stays in the books; its red voucher is left out here, as the sums only
        # need vouchers in the books.
        status = "REVERSED" if rng.random() < 0.02 else "POSTED"
        cur = db.execute("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status, source, "
                         "summary, posted_at) VALUES (?, ?, ?, ?, ?, ?, 'manual', '压测', ?)",
                         (ledger, "记-%d%02d-%04d" % (YEAR, month, numbers[month]), day, YEAR, month, status,
                          day + " 10:00:00"))
        voucher = cur.lastrowid
        debit, credit = rng.sample(leaves, 2)
        amount = rng.randrange(1, 1_000_000) * 10_000
        db.execute("INSERT INTO acct_voucher_entries (voucher_id, position, summary, subject_code, debit_micros) "
                   "VALUES (?, 0, '压测', ?, ?)", (voucher, debit, amount))
        db.execute("INSERT INTO acct_voucher_entries (voucher_id, position, summary, subject_code, credit_micros) "
                   "VALUES (?, 1, '压测', ?, ?)", (voucher, credit, amount))
    db.commit()
    totals = db.execute("SELECT SUM(e.debit_micros), SUM(e.credit_micros) FROM acct_voucher_entries e JOIN "
                        "acct_vouchers v ON v.id = e.voucher_id WHERE v.ledger_id = ? AND v.year = ? AND "
                        "v.status IN ('POSTED', 'REVERSED')", (ledger, YEAR)).fetchone()
    db.close()
    return totals


def restart(service, binary, seconds=10):
    """Starts the service again on its data folder (the log starts over, so the new port is read),
    waiting up to `seconds` for it (an upgrade of a large file takes longer)."""
    service.log.seek(0)
    service.log.truncate()
    service.process = subprocess.Popen([binary, "--port", "0", "--data-dir", service.data, "--lift-abuse-limits"],
                                       stdout=service.log, stderr=subprocess.STDOUT)
    service.port = service._wait_for_port(seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build-release", "bin", "moss_service"))
    parser.add_argument("--lines", type=int, default=50_000)
    parser.add_argument("--rounds", type=int, default=100)
    options = parser.parse_args()
    if options.rounds < 100:
        parser.error("--rounds must be at least 100 for a p99")

    service = Service(options.service)
    token = sign_up(service, PHONE)
    ledger = service.sql("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id "
                         "WHERE u.phone = ? AND l.name = '个体户'", PHONE)[0][0]
    _, saved, _ = post(service.connection(), "/mosstally/api/acct/profile/save",
                       {"phone": PHONE, "ledger_id": ledger, "enabled": True, "book_type": "FULL",
                        "registered_capital": 300000.0, "monthly_sales": 50000.0, "filed": True,
                        "filed_at": "2026-01-05 09:30:00", "basic_forms": [], "start_year": YEAR, "start_month": 1}, token)
    if saved.get("code") != 1000:
        sys.exit("books not registered: %s" % saved)
    # Subjects are seeded on first read.
    get(service.connection(), "/mosstally/api/acct/subjects", [("phone", PHONE), ("ledger_id", ledger)], token)
    service.stop()
    debit_sum, credit_sum = seed(os.path.join(service.data, "moss_service.sqlite"), ledger, options.lines)
    restart(service, options.service)
    try:
        connection = service.connection()
        scope = [("phone", PHONE), ("ledger_id", ledger), ("year", YEAR)]
        cases = [
            ("book/general 全年", "/mosstally/api/acct/book/general", scope, TARGET_P99_MS),
            ("book/journal 全年 (101)", "/mosstally/api/acct/book/journal", scope + [("subject_code", "101")],
             LONG_TARGET_P99_MS),
            ("book/detail 6 月", "/mosstally/api/acct/book/detail", scope + [("month", 6)], LONG_TARGET_P99_MS),
            ("book/trial-balance 全年", "/mosstally/api/acct/book/trial-balance", scope, TARGET_P99_MS),
            ("book/trial-balance 12 月", "/mosstally/api/acct/book/trial-balance", scope + [("month", 12)],
             TARGET_P99_MS),
        ]
        misses = []
        for name, path, query, target in cases:
            times = []
            reply = None
            for _ in range(options.rounds):
                reply, seconds = get(connection, path, query, token)
                times.append(seconds * 1000)
            if reply.get("code") != 1000:
                sys.exit("%s failed: %s" % (name, reply))
            times.sort()
            # The nearest-rank percentile: the value below which 99 of every 100 reads fell.
            p99 = times[-(-len(times) * 99 // 100) - 1]
            verdict = "PASS" if p99 <= target else "FAIL"
            if verdict == "FAIL":
                misses.append(name)
            print("%-26s rows %6d  reads %4d  p50 %7.1f ms  p99 %7.1f ms  (target p99 <= %d ms) %s" % (
                name, len(reply["data"]["list"]), len(times), statistics.median(times), p99, target, verdict))
            if path.endswith("general"):
                debit = sum(Decimal(str(row["debit"])) for row in reply["data"]["list"])
                credit = sum(Decimal(str(row["credit"])) for row in reply["data"]["list"])
                expected = (Decimal(debit_sum) / 1_000_000, Decimal(credit_sum) / 1_000_000)
                equal = (debit, credit) == expected
                print("  general ledger totals %s / %s, SQL %s / %s: %s" % (
                    debit, credit, expected[0], expected[1], "equal" if equal else "DIFFERENT"))
                if not equal:
                    misses.append(name + " totals")
        if misses:
            print("MISSED: " + ", ".join(misses))
            sys.exit(1)
    except Exception:
        service.log.flush()
        service.log.seek(0)
        print("".join(service.log.readlines()[-5:]))
        raise
    finally:
        service.stop()


if __name__ == "__main__":
    main()
