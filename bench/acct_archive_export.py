#!/usr/bin/env python3
"""The archive package and the report export of a busy year on the local service, by hand (not a test):

    bench/acct_archive_export.py [--service build/bin/moss_service] [--vouchers 5000] [--attachments 300]

Starts moss_service on a free port with a fresh data folder, registers one account and sets up double-entry
books on its business ledger, stops the service and writes VOUCHERS posted vouchers of 2026 (four entries
each), ATTACHMENTS original documents of 200 KB bound to them and a bank statement for each month into its
SQLite file and attachment folder. Then starts it twice more and times POST archive/export (the whole year)
and POST report/export (December) ROUNDS times each, every call on a connection of its own: after the first
start a report is the first call, after the second an archive package. Prints every time, the files' sizes
and the service's peak memory (VmHWM), and the targets beside the first call after a start and the slowest:
every archive/export under 1 s and every report/export under 0.1 s; exits 1 on a miss."""

import argparse
import os
import random
import sqlite3
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PHONE = "13500000001"
# Every call, the first after a start included, on a quiet machine.
ARCHIVE_TARGET_S = 1.0
REPORT_TARGET_S = 0.1

# The service and the request helper of the statistics load run.
from record_stats_load import PASSWORD, Service, request


def peak_memory_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def seed(service, ledger, vouchers, attachments):
    rng = random.Random(20261215)
    db = sqlite3.connect(service.database)
    user = db.execute("SELECT id FROM users WHERE phone = ?", (PHONE,)).fetchone()[0]
    pairs = [("101", "501"), ("504", "101"), ("502", "102"), ("102", "501"), ("121", "102")]
    voucher_ids = []
    for i in range(vouchers):
        month = 1 + i * 12 // vouchers
        day = "2026-%02d-%02d" % (month, 1 + i % 28)
        cursor = db.execute("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status, "
                            "source) VALUES (?, ?, ?, 2026, ?, 'POSTED', 'manual')",
                            (ledger, "记-2026%02d-%04d" % (month, i + 1), day, month))
        voucher_ids.append(cursor.lastrowid)
        entries = []
        for position, (debit, credit) in enumerate(rng.sample(pairs, 2)):
            amount = rng.randrange(100, 500_000) * 10_000
            entries.append((cursor.lastrowid, position * 2, "业务 %d" % i, debit, amount, 0))
            entries.append((cursor.lastrowid, position * 2 + 1, "业务 %d" % i, credit, 0, amount))
        db.executemany("INSERT INTO acct_voucher_entries (voucher_id, position, summary, subject_code, debit_micros, "
                       "credit_micros) VALUES (?, ?, ?, ?, ?, ?)", entries)
    folder = os.path.join(service.data, "attachments")
    os.makedirs(folder, exist_ok=True)
    for i in range(attachments):
        key = "%032x" % rng.getrandbits(128)
        with open(os.path.join(folder, key), "wb") as picture:
            picture.write(os.urandom(200 * 1024))
        cursor = db.execute("INSERT INTO attachments (user_id, name, name_key, storage_key, content_type, file_size, "
                            "created_at) VALUES (?, ?, ?, ?, 'image/jpeg', ?, '2026-03-01 10:00:00')",
                            (user, "发票%d.jpg" % i, "发票%d.jpg" % i, key, 200 * 1024))
        db.execute("INSERT INTO acct_voucher_attachments (voucher_id, attachment_id, bound_at) VALUES (?, ?, '')",
                   (voucher_ids[i * len(voucher_ids) // attachments], cursor.lastrowid))
    # A bank statement for every month: the package's other material.
    for month in range(1, 13):
        db.execute("INSERT INTO acct_bank_reconciliations (ledger_id, year, month, book_balance_micros, "
                   "bank_balance_micros, items, saved_at) VALUES (?, 2026, ?, ?, ?, ?, '2026-12-31 10:00:00')",
                   (ledger, month, 50_000_000_000, 50_200_000_000,
                    '[{"type":"银行已收企业未收","amount":"300"},{"type":"企业已付银行未付","amount":"100"}]'))
    db.commit()
    db.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build", "bin", "moss_service"))
    parser.add_argument("--vouchers", type=int, default=5000)
    parser.add_argument("--attachments", type=int, default=300)
    parser.add_argument("--rounds", type=int, default=5, help="calls of each kind per start")
    options = parser.parse_args()
    service = Service(options.service)
    service.start()
    try:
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
        token = reply["access_token"]
        db = sqlite3.connect("file:%s?mode=ro" % service.database, uri=True)
        ledger = db.execute("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id WHERE u.phone = ? AND "
                            "l.name = '个体户'", (PHONE,)).fetchone()[0]
        db.close()
        reply, _ = request(connection, "POST", "/mosstally/api/acct/profile/save",
                           {"phone": PHONE, "ledger_id": ledger, "enabled": True, "book_type": "FULL",
                            "registered_capital": 100000.0, "monthly_sales": 50000.0, "filed": False, "filed_at": "",
                            "basic_forms": [], "start_year": 2026, "start_month": 1}, token)
        if reply["code"] != 1000:
            sys.exit("set-up failed: %s" % reply)
        connection.close()
        service.stop()

        seed(service, ledger, options.vouchers, options.attachments)
        archive_times = []
        report_times = []
        sizes = pages = ""
        # Two starts: the first call after the first is a report, after the second an archive
        # package, so that each kind is timed as the first work after a start. Every call comes on a
        # connection of its own, as separate clients' calls do (each on a request thread of its own).
        for start, first in enumerate(("report", "archive")):
            service.start()
            connection = service.connection()
            reply, _ = request(connection, "POST", "/mosstally/api/login", {"phone": PHONE, "password": PASSWORD})
            token = reply["access_token"]
            connection.close()
            for round_index in range(options.rounds):
                for kind in ((first, "archive" if first == "report" else "report")):
                    connection = service.connection()
                    if kind == "archive":
                        reply, seconds = request(connection, "POST", "/mosstally/api/acct/archive/export",
                                                 {"phone": PHONE, "ledger_id": ledger, "year": 2026}, token)
                        if reply["code"] != 1000:
                            sys.exit("archive/export failed: %s" % reply)
                        sizes = ", ".join("%s %.1f MB" % (item["key"], int(item["file_size"]) / 1e6)
                                          for item in reply["data"]["items"])
                        archive_times.append((start, round_index, seconds))
                    else:
                        reply, seconds = request(connection, "POST", "/mosstally/api/acct/report/export",
                                                 {"phone": PHONE, "ledger_id": ledger, "year": 2026, "month": 12,
                                                  "entity_name": "青禾小店", "address": "幸福路 1 号",
                                                  "open_year": "2019",
                                                  "report_types": ["BALANCE_SHEET", "TAXABLE_INCOME", "RETAINED"],
                                                  "signature_slots": ["业主", "会计主管人员"]}, token)
                        if reply["code"] != 1000:
                            sys.exit("report/export failed: %s" % reply)
                        pages = reply["data"]["pages"]
                        report_times.append((start, round_index, seconds))
                    connection.close()
            peak = peak_memory_mb(service.process.pid)
            service.stop()
        print("%d vouchers (%d entries), %d attachments of 200 KB" %
              (options.vouchers, options.vouchers * 4, options.attachments))
        print("archive/export: %s" % sizes)
        print("report/export: %s pages" % pages)
        for name, times in (("archive/export", archive_times), ("report/export", report_times)):
            print("%-15s %s" % (name, "  ".join("%.3f" % seconds for _, _, seconds in times)))
        missed = []
        for name, times, target in (("archive/export", archive_times, ARCHIVE_TARGET_S),
                                    ("report/export", report_times, REPORT_TARGET_S)):
            first_after_start = [seconds for start, round_index, seconds in times if round_index == 0]
            slowest = max(seconds for _, _, seconds in times)
            verdict = "PASS" if slowest < target else "FAIL"
            if verdict == "FAIL":
                missed.append(name)
            print("%-15s first after a start %s s, slowest of %d %.3f s (target every call < %g s) %s" % (
                name, " / ".join("%.3f" % s for s in first_after_start), len(times), slowest, target, verdict))
        print("service peak memory %.0f MB (the last start)" % peak)
        if missed:
            print("MISSED: " + ", ".join(missed))
            return 1
        return 0
    finally:
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
