#!/usr/bin/env python3
"""One user's books as the service's file fills with other users' books, by hand (not a test);
loopback only:

    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build-release -j3 --target moss_service
    bench/acct_books_users.py [--service build-release/bin/moss_service] [--users 1,10,40]
                              [--lines 50000] [--rounds 100] [--replies DIR]

For each count of users, a fresh data folder: that many users sign up and register the same FULL
books, plus one user without books who saves records. The service is stopped and the first user's
year (--lines lines, as bench/acct_books_load.py writes them: two lines a voucher over 40 leaf
subjects, five parents with children) is written straight into the file, then copied row for row to
every other user's ledger. Started again, the service answers the first user's books --rounds times
each: the journal of a leaf (101) and of a parent with eight children, June's detail, the general
ledger and trial balance of the year, and the chart's in-use count (disabling a subject with lines,
refused with its count, inside the writer); while the counts run, the user without books saves
records, one after another. Prints the p50 and p99 of each per count of users and, for the largest
count, its p99 against the first's: every ratio at most 1.5x, and the journals' p99 at most 30 ms.
Exits 1 on a miss.

--replies DIR writes each book's reply there (one file per count of users and book), so that two
builds' replies on the same books compare byte for byte (diff -r). --seed-with BINARY makes the
folder with another build (an older one), so the service under test starts by upgrading it."""

import argparse
import http.client
import json
import multiprocessing
import os
import sqlite3
import statistics
import sys
import time

from acct_books_load import YEAR, get_bytes, restart, seed
from availability_load import Service, p99, sign_up
from service_load import post, record_body

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAX_RATIO = 1.5
JOURNAL_TARGET_MS = 30
SAVER_PHONE = "13700000999"


def phone_of(n):
    return "139%08d" % (n + 1)


def timed_get(connection, path, query, token):
    body, seconds = get_bytes(connection, path, query, token)
    return body, seconds * 1000


def timed_post(connection, path, body, token):
    started = time.perf_counter()
    connection.request("POST", path, json.dumps(body),
                       {"Content-Type": "application/json; charset=utf-8", "Authorization": "Bearer " + token})
    response = connection.getresponse()
    reply = response.read()
    return reply, (time.perf_counter() - started) * 1000


def copy_books(db, source, target):
    """The chart, vouchers and lines of ledger `source` written again for ledger `target`."""
    columns = [row[1] for row in db.execute("PRAGMA table_info(acct_subjects)") if row[1] != "ledger_id"]
    db.execute("DELETE FROM acct_subjects WHERE ledger_id = ?", (target,))
    db.execute("INSERT INTO acct_subjects (ledger_id, %s) SELECT ?, %s FROM acct_subjects WHERE ledger_id = ?"
               % (", ".join(columns), ", ".join(columns)), (target, source))
    first, last = db.execute("SELECT MIN(id), MAX(id) FROM acct_vouchers WHERE ledger_id = ?", (source,)).fetchone()
    columns = [row[1] for row in db.execute("PRAGMA table_info(acct_vouchers)") if row[1] not in ("id", "ledger_id")]
    cursor = db.execute("INSERT INTO acct_vouchers (ledger_id, %s) SELECT ?, %s FROM acct_vouchers WHERE ledger_id = ? "
                        "ORDER BY id" % (", ".join(columns), ", ".join(columns)), (target, source))
    # One statement, one writer: the copies take the ids after the last, in the same order.
    offset = cursor.lastrowid - last
    columns = [row[1] for row in db.execute("PRAGMA table_info(acct_voucher_entries)")
               if row[1] not in ("id", "voucher_id", "ledger_id")]
    carries_ledger = any(row[1] == "ledger_id" for row in db.execute("PRAGMA table_info(acct_voucher_entries)"))
    db.execute("INSERT INTO acct_voucher_entries (voucher_id, %s%s) SELECT voucher_id + ?, %s%s FROM "
               "acct_voucher_entries WHERE voucher_id BETWEEN ? AND ? ORDER BY id"
               % (", ".join(columns), ", ledger_id" if carries_ledger else "", ", ".join(columns),
                  ", ?" if carries_ledger else ""),
               (offset, target, first, last) if carries_ledger else (offset, first, last))


def register_books(service, phone, token):
    ledger = service.sql("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id "
                         "WHERE u.phone = ? AND l.name = '个体户'", phone)[0][0]
    connection = service.connection()
    _, saved, _ = post(connection, "/mosstally/api/acct/profile/save",
                       {"phone": phone, "ledger_id": ledger, "enabled": True, "book_type": "FULL",
                        "registered_capital": 300000.0, "monthly_sales": 50000.0, "filed": True,
                        "filed_at": "2026-01-05 09:30:00", "basic_forms": [], "start_year": YEAR, "start_month": 1},
                       token)
    if saved.get("code") != 1000:
        sys.exit("books not registered: %s" % saved)
    # The chart is seeded on first read.
    timed_get(connection, "/mosstally/api/acct/subjects", [("phone", phone), ("ledger_id", ledger)], token)
    return ledger


def save_records(port, token, count, out):
    """Another user's record saves, one after another: their times in ms put on `out`."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    times = []
    for n in range(count):
        reply, ms = timed_post(connection, "/mosstally/record/save", record_body(SAVER_PHONE, "save-%d-%f" % (n, time.time())),
                               token)
        if json.loads(reply).get("code") != 1000:
            out.put(("failed", reply.decode(errors="replace")))
            return
        times.append(ms)
    out.put(("ok", times))


def run(binary, users, lines, rounds, replies, seeder):
    service = Service(seeder or binary)
    try:
        tokens = [sign_up(service, phone_of(n)) for n in range(users)]
        saver = sign_up(service, SAVER_PHONE)
        ledgers = [register_books(service, phone_of(n), tokens[n]) for n in range(users)]
        service.stop()
        database = os.path.join(service.data, "moss_service.sqlite")
        started = time.perf_counter()
        seed(database, ledgers[0], lines)
        db = sqlite3.connect(database)
        for ledger in ledgers[1:]:
            copy_books(db, ledgers[0], ledger)
        db.commit()
        parent = db.execute("SELECT parent_code FROM acct_subjects WHERE ledger_id = ? AND parent_code <> '' "
                            "GROUP BY parent_code HAVING COUNT(*) = 8 ORDER BY parent_code LIMIT 1",
                            (ledgers[0],)).fetchone()[0]
        size = db.execute("SELECT COUNT(*) FROM acct_voucher_entries").fetchone()[0]
        db.close()
        print("%d users: %d lines in the file, seeded in %.1f s" % (users, size, time.perf_counter() - started))
        started = time.perf_counter()
        restart(service, binary, 600)
        print("%d users: the service started on the file in %.1f s" % (users, time.perf_counter() - started))

        phone, ledger, token = phone_of(0), ledgers[0], tokens[0]
        connection = service.connection()
        scope = [("phone", phone), ("ledger_id", ledger), ("year", YEAR)]
        books = [
            ("journal 101", "/mosstally/api/acct/book/journal", scope + [("subject_code", "101")]),
            ("journal %s" % parent, "/mosstally/api/acct/book/journal", scope + [("subject_code", parent)]),
            ("detail June", "/mosstally/api/acct/book/detail", scope + [("month", 6)]),
            ("general ledger", "/mosstally/api/acct/book/general", scope),
            ("trial balance", "/mosstally/api/acct/book/trial-balance", scope),
            ("chart", "/mosstally/api/acct/subjects", [("phone", phone), ("ledger_id", ledger)]),
        ]
        figures = {}
        for name, path, query in books:
            times = []
            body = None
            for _ in range(rounds):
                body, ms = timed_get(connection, path, query, token)
                times.append(ms)
            if json.loads(body).get("code") != 1000:
                sys.exit("%s failed: %s" % (name, body[:300]))
            figures[name] = times
            if replies:
                with open(os.path.join(replies, "%d-%s.json" % (users, name.replace(" ", "-"))), "wb") as out:
                    out.write(body)

        # The in-use count inside the writer while another user saves records.
        disable = {"phone": phone, "ledger_id": ledger, "code": "101", "name": "现金", "is_active": False}
        queue = multiprocessing.Queue()
        saves = multiprocessing.Process(target=save_records, args=(service.port, saver, rounds * 3, queue))
        saves.start()
        counts = []
        body = None
        while saves.is_alive() and queue.empty():
            body, ms = timed_post(connection, "/mosstally/api/acct/subject/save", disable, token)
            counts.append(ms)
        state, saved = queue.get()
        saves.join()
        if state != "ok":
            sys.exit("record save failed: %s" % saved)
        while len(counts) < rounds:
            body, ms = timed_post(connection, "/mosstally/api/acct/subject/save", disable, token)
            counts.append(ms)
        if b"\xe6\x9d\xa1\xe5\x87\xad\xe8\xaf\x81\xe5\x88\x86\xe5\xbd\x95" not in body:  # "条凭证分录"
            sys.exit("the in-use count did not refuse with its count: %s" % body[:300])
        if replies:
            with open(os.path.join(replies, "%d-in-use.json" % users), "wb") as out:
                out.write(body)
        figures["in-use count"] = counts
        figures["saves during it"] = saved
        return figures
    finally:
        service.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build-release", "bin", "moss_service"))
    parser.add_argument("--users", default="1,10,40")
    parser.add_argument("--lines", type=int, default=50_000)
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--replies")
    parser.add_argument("--seed-with", help="the service that makes the folder (an older build: the service "
                                            "under test then starts on its file and upgrades it)")
    options = parser.parse_args()
    if options.rounds < 100:
        parser.error("--rounds must be at least 100 for a p99")
    counts = [int(n) for n in options.users.split(",")]
    if options.replies:
        os.makedirs(options.replies, exist_ok=True)

    results = {}
    for users in counts:
        results[users] = run(options.service, users, options.lines, options.rounds, options.replies,
                             options.seed_with)
        for name, times in results[users].items():
            print("  %-18s n %4d  p50 %7.1f ms  p99 %7.1f ms" % (name, len(times), statistics.median(times),
                                                               p99(times)))
    misses = []
    first, last = counts[0], counts[-1]
    print("p99 at %d users against %d (target ratio <= %.1fx; journals p99 <= %d ms):" % (last, first, MAX_RATIO,
                                                                                     JOURNAL_TARGET_MS))
    for name in results[first]:
        ratio = p99(results[last][name]) / p99(results[first][name])
        verdict = "PASS" if ratio <= MAX_RATIO else "FAIL"
        line = "  %-18s %7.1f -> %7.1f ms  ratio %5.2fx %s" % (name, p99(results[first][name]),
                                                             p99(results[last][name]), ratio, verdict)
        if name.startswith("journal"):
            within = p99(results[last][name]) <= JOURNAL_TARGET_MS
            line += "  p99 <= %d ms %s" % (JOURNAL_TARGET_MS, "PASS" if within else "FAIL")
            if not within:
                misses.append(name + " p99")
        if verdict == "FAIL":
            misses.append(name + " ratio")
        print(line)
    if misses:
        print("MISSED: " + ", ".join(misses))
        sys.exit(1)


if __name__ == "__main__":
    main()
