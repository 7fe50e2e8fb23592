#!/usr/bin/env python3
"""The voucher list of a full ledger, by hand (not a test); loopback only:

    cmake --build build --target moss_service
    bench/acct_voucher_list.py [--service build/bin/moss_service] [--lines 50000] [--year 2026]

Starts moss_service with a fresh data folder, registers double-entry books on a business ledger and
saves vouchers of two entry lines each through "/mosstally/api/acct/voucher/save" until the year
holds `--lines` lines, spread evenly over its twelve months. Then it reads every month's list page
by page (20 a page, as the voucher list screen does with "加载更多"), the first page of each month
filtered by status, and every tenth page of the whole year, and prints the time of each kind of
read with its median, p99 and maximum, and each kind's p99 beside its target (under 100 ms) with
PASS or FAIL; exits 1 on a miss or when a voucher is missing from the month lists."""

import argparse
import json
import os
import statistics
import sys
import threading
import time
import urllib.parse

from availability_load import Service, p99, sign_up
from bench_targets import BenchTargets
from service_load import post

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PHONE = "13900000781"
PAGE = 20
WRITERS = 4


def get(connection, path, query, token):
    started = time.perf_counter()
    connection.request("GET", path + "?" + urllib.parse.urlencode(query), headers={"Authorization": "Bearer " + token})
    response = connection.getresponse()
    body = response.read()
    elapsed = time.perf_counter() - started
    if response.status != 200:
        sys.exit("GET %s answered %d: %s" % (path, response.status, body[:200]))
    return json.loads(body), elapsed


def seed(service, token, ledger, year, vouchers):
    """Saves `vouchers` drafts of two lines, spread over the year's months, on WRITERS connections."""
    next_index = [0]
    lock = threading.Lock()
    failures = []

    def work():
        connection = service.connection()
        while True:
            with lock:
                n = next_index[0]
                next_index[0] += 1
            if n >= vouchers or failures:
                return
            month = n % 12 + 1
            day = n // 12 % 28 + 1
            amount = 100 + n % 900 + (n % 100) / 100
            _, reply, _ = post(connection, "/mosstally/api/acct/voucher/save", {
                "phone": PHONE, "ledger_id": ledger, "voucher_id": None,
                "voucher_date": "%04d-%02d-%02d" % (year, month, day), "year": year, "month": month,
                "entries": [
                    {"summary": "房租 %d" % n, "subject_code": "504", "debit": amount, "credit": 0},
                    {"summary": "房租 %d" % n, "subject_code": "101", "debit": 0, "credit": amount}]}, token)
            if reply.get("code") != 1000:
                failures.append(reply)
                return

    threads = [threading.Thread(target=work) for _ in range(WRITERS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        sys.exit("a save was refused: %s" % failures[0])


def summary(name, seconds):
    ms = [s * 1000 for s in seconds]
    print("%-34s %5d reads  median %6.1f ms  p99 %6.1f ms  max %6.1f ms"
          % (name, len(ms), statistics.median(ms), p99(ms), max(ms)))
    return p99(ms)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", default=os.path.join(ROOT, "build", "bin", "moss_service"))
    parser.add_argument("--lines", type=int, default=50000)
    parser.add_argument("--year", type=int, default=2026)
    args = parser.parse_args()
    service = Service(args.service)
    try:
        token = sign_up(service, PHONE)
        ledger = service.sql("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id "
                             "WHERE u.phone = ? AND l.name = '个体户'", PHONE)[0][0]
        _, saved, _ = post(service.connection(), "/mosstally/api/acct/profile/save",
                           {"phone": PHONE, "ledger_id": ledger, "enabled": True, "book_type": "FULL",
                            "registered_capital": 300000.0, "monthly_sales": 50000.0, "filed": True,
                            "filed_at": "%d-01-05 09:30:00" % args.year, "basic_forms": [],
                            "start_year": args.year, "start_month": 1}, token)
        if saved.get("code") != 1000:
            sys.exit("books not registered: %s" % saved)

        vouchers = args.lines // 2
        started = time.perf_counter()
        seed(service, token, ledger, args.year, vouchers)
        lines = service.sql("SELECT count(*) FROM acct_voucher_entries e JOIN acct_vouchers v ON v.id = e.voucher_id "
                            "WHERE v.ledger_id = ?", ledger)[0][0]
        print("seeded %d vouchers, %d lines in %.0f s" % (vouchers, lines, time.perf_counter() - started))

        connection = service.connection()
        base = {"phone": PHONE, "ledger_id": str(ledger), "year": str(args.year)}
        path = "/mosstally/api/acct/vouchers"
        months, first_pages, statuses, year_pages = [], [], [], []
        listed = 0
        for month in range(1, 13):
            page = 1
            while True:
                reply, seconds = get(connection, path, {**base, "month": str(month), "page": str(page),
                                                        "limit": str(PAGE)}, token)
                (first_pages if page == 1 else months).append(seconds)
                rows = reply["data"]["list"]
                listed += len(rows)
                if page * PAGE >= reply["data"]["total"] or not rows:
                    break
                page += 1
            for status in ("DRAFT", "POSTED"):
                _, seconds = get(connection, path, {**base, "month": str(month), "status": status, "page": "1",
                                                    "limit": str(PAGE)}, token)
                statuses.append(seconds)
        total = get(connection, path, {**base, "page": "1", "limit": str(PAGE)}, token)[0]["data"]["total"]
        for page in range(1, total // PAGE + 2, 10):
            _, seconds = get(connection, path, {**base, "page": str(page), "limit": str(PAGE)}, token)
            year_pages.append(seconds)
        print("listed %d vouchers month by month (total of the year %d)" % (listed, total))
        targets = BenchTargets()
        for name, times in (("month, first page", first_pages), ("month, further pages", months),
                            ("month, by status", statuses), ("whole year, every tenth page", year_pages)):
            targets.below("%s, p99" % name, summary(name, times), 100)
        targets.holds("every voucher of the year listed month by month", listed == total == vouchers)
        return targets.finish()
    finally:
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
