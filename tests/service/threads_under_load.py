#!/usr/bin/env python3
"""The service's threads under a few minutes of mixed load, for a ThreadSanitizer build:

    tests/service/threads_under_load.py --service build-tsan/bin/moss_service [--seconds 180]

scripts/test --tsan runs it as the CTest test service.ThreadsUnderMixedLoad. It starts moss_service
(plain HTTP, abuse limits lifted) with a fresh data folder, signs up five users, sets up one's books
and writes a year of posted vouchers for it and LIST_RECORDS records for another straight into the
service's file (so that each whole record list is spooled past its memory bound), starts it again,
and then, for --seconds, runs all at once, each on connections of its own:
  - writers: record saves, one after another on each of WRITERS connections;
  - imports: bills of IMPORT_ROWS distinct rows, one after another from IMPORTERS clients (an import
    turned away for the user's share is sent again);
  - snapshot reads: the general ledger and the trial balance of the year (read in parts of one
    state) and the day sums of the writers' account;
  - the assistant: chat messages that book, ask, answer, correct and undo;
  - spooled lists: the whole record list of the seeded account.
Then it stops the service with SIGTERM. It fails (exit 1) when the service printed a
ThreadSanitizer report (the report is printed here), ended with another exit code than 0, answered
a request with HTTP 500 or a reset, or when a kind of work got nothing done. The environment
(TSAN_OPTIONS) goes to the service as it is."""

import argparse
import hashlib
import http.client
import json
import os
import random
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

PASSWORD = hashlib.sha256(b"Abcdefg1!").hexdigest()
YEAR = 2026
WRITERS = 4
IMPORTERS = 2
IMPORT_ROWS = 500
READERS = 2
TALKERS = 2
LISTERS = 2
# About 200 bytes of JSON a record: the list passes the 8 MiB a reply is held in memory.
LIST_RECORDS = 60000
VOUCHERS = 2000
MONEY = ["101", "102", "10301", "10302"]
CHAT = ["午饭 35", "昨天打车花了28元", "买了衣服300", "餐饮", "这个月花了多少", "改成 40", "撤销",
        "上周五超市买菜 86.5", "工资到账 8000", "这周每天花了多少"]


class Service:
    def __init__(self, binary, folder):
        self.binary = binary
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data)
        self.database = os.path.join(self.data, "moss_service.sqlite")
        self.log_path = os.path.join(folder, "service.log")
        self.logs = []
        self.process = None
        self.port = None

    def start(self):
        log = open(self.log_path, "w+")
        self.process = subprocess.Popen([self.binary, "--port", "0", "--data-dir", self.data, "--lift-abuse-limits",
                                         "--threads", "64"], stdout=log, stderr=subprocess.STDOUT)
        # A sanitized start takes seconds; a busy machine several times as long.
        deadline = time.time() + 300
        while time.time() < deadline:
            log.seek(0)
            for line in log:
                if "本地服务已启动" in line:
                    try:
                        self.port = json.loads(line)["port"]
                        log.close()
                        return
                    except ValueError:
                        pass
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        log.close()
        self.stop()
        sys.exit("the service did not start:\n" + self.output())

    def stop(self):
        """Stops it with SIGTERM; answers its exit code and keeps its log."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(300)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        with open(self.log_path, errors="replace") as log:
            self.logs.append(log.read())
        return self.process.returncode

    def output(self):
        with open(self.log_path, errors="replace") as log:
            return "".join(self.logs) + log.read()

    def connection(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=600)

    def sql(self, query, *binds):
        db = sqlite3.connect("file:%s?mode=ro" % self.database, uri=True)
        try:
            return db.execute(query, binds).fetchall()
        finally:
            db.close()


def call(connection, method, path, body=None, token=None):
    """One exchange: the status and the decoded reply ({} when it is not JSON)."""
    headers = {"Content-Type": "application/json; charset=utf-8"}
    if token:
        headers["Authorization"] = "Bearer " + token
    connection.request(method, path, json.dumps(body, ensure_ascii=False).encode() if body is not None else None,
                       headers)
    response = connection.getresponse()
    raw = response.read()
    try:
        return response.status, json.loads(raw)
    except ValueError:
        return response.status, {}


def sign_up(service, phone):
    connection = service.connection()
    call(connection, "POST", "/mosstally/api/send_code/register", {"phone": phone})
    code = service.sql("SELECT code FROM sms_outbox WHERE phone = ? ORDER BY id DESC LIMIT 1", phone)[0][0]
    call(connection, "POST", "/mosstally/api/register",
         {"phone": phone, "password": PASSWORD, "code": code, "agree": True, "age_group": "adult"})
    return sign_in(service, phone)


def sign_in(service, phone):
    _, reply = call(service.connection(), "POST", "/mosstally/api/login", {"phone": phone, "password": PASSWORD})
    if reply.get("code") != 1000:
        sys.exit("sign-in of %s failed: %s" % (phone, reply))
    return reply["access_token"]


def seed(database, lister, ledger):
    """The lister's records and a year of posted vouchers in `ledger`, written while the service is down."""
    rng = random.Random(20260601)
    db = sqlite3.connect(database)
    user, personal = db.execute("SELECT u.id, l.id FROM users u JOIN ledgers l ON l.user_id = u.id "
                                "WHERE u.phone = ? AND l.name = '私人'", (lister,)).fetchone()
    db.executemany("INSERT INTO records (user_id, ledger_id, category, amount_micros, description, is_expense, "
                   "is_posted, record_date, record_time, client_request_id, created_at) "
                   "VALUES (?, ?, '餐饮', ?, '压测', 1, 1, ?, '12:30', ?, '2026-06-01 00:00:00')",
                   [(user, personal, rng.randrange(1, 100000) * 10000,
                     "%d-%02d-%02d" % (YEAR, rng.randrange(1, 13), rng.randrange(1, 29)), "tsan-list-%d" % i)
                    for i in range(LIST_RECORDS)])
    numbers = {}
    for n in range(VOUCHERS):
        month = rng.randrange(1, 13)
        numbers[month] = numbers.get(month, 0) + 1
        day = "%d-%02d-%02d" % (YEAR, month, rng.randrange(1, 29))
        voucher = db.execute("INSERT INTO acct_vouchers (ledger_id, voucher_no, voucher_date, year, month, status, "
                             "source, summary, posted_at) VALUES (?, ?, ?, ?, ?, 'POSTED', 'manual', '压测', ?)",
                             (ledger, "记-%d%02d-%04d" % (YEAR, month, numbers[month]), day, YEAR, month,
                              day + " 10:00:00")).lastrowid
        # Two lines: one subject debited, another credited with the same amount.
        amount = rng.randrange(1, 1000000) * 10000
        lines = [(voucher, position, code, amount * (1 - position), amount * position)
                 for position, code in enumerate(rng.sample(MONEY, 2))]
        db.executemany("INSERT INTO acct_voucher_entries (voucher_id, position, summary, subject_code, debit_micros, "
                       "credit_micros) VALUES (?, ?, '压测', ?, ?, ?)", lines)
    db.commit()
    db.close()


def bill(index):
    """IMPORT_ROWS rows no other index's bill has."""
    lines = ["交易时间,收/支,金额,交易对方,商品"]
    for i in range(IMPORT_ROWS):
        lines.append("2025-%02d-%02d %02d:%02d,支出,%d.%02d,商户%d,商品%d-%d" %
                     (1 + i % 12, 1 + i % 28, i // 60 % 24, i % 60, 1 + i % 997, i % 100, i, index, i))
    return "\n".join(lines) + "\n"


class Load:
    """Kinds of work run side by side until a deadline; counts what each got done and what went wrong."""

    def __init__(self, service, seconds):
        self.service = service
        self.deadline = time.time() + seconds
        self.done = {}
        self.problems = []
        self.lock = threading.Lock()
        self.threads = []

    def run(self, kind, count, step):
        """`count` clients of `kind`, each calling step(connection, n) until the deadline; a step answers
        whether it got its work done, or raises."""
        with self.lock:
            self.done.setdefault(kind, 0)

        def client(index):
            connection = self.service.connection()
            n = 0
            while time.time() < self.deadline:
                try:
                    if step(connection, index * 1000000 + n):
                        with self.lock:
                            self.done[kind] += 1
                except (OSError, http.client.HTTPException, ProblemError) as error:
                    with self.lock:
                        self.problems.append("%s: %s" % (kind, error))
                    connection.close()
                    connection = self.service.connection()
                n += 1
            connection.close()

        for index in range(count):
            thread = threading.Thread(target=client, args=(index,), daemon=True)
            thread.start()
            self.threads.append(thread)

    def wait(self):
        for thread in self.threads:
            thread.join()


class ProblemError(Exception):
    pass


def answered(status, reply, what):
    """Whether the exchange did its work: 200 with code 1000. A 500 is a problem; a refusal the load
    can meet (429 for a user's share, 503 when the service is busy) is not."""
    if status >= 500 and status != 503:
        raise ProblemError("%s answered HTTP %d: %s" % (what, status, str(reply)[:200]))
    return status == 200 and reply.get("code") == 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", required=True)
    parser.add_argument("--seconds", type=int, default=180)
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="moss_threads_load_") as folder:
        service = Service(options.service, folder)
        service.start()
        phones = {kind: "1390000%04d" % i for i, kind in enumerate(("writer", "importer", "books", "talker", "lister"))}
        for phone in phones.values():
            sign_up(service, phone)
        books_token = sign_in(service, phones["books"])
        ledger = service.sql("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id "
                             "WHERE u.phone = ? AND l.name = '个体户'", phones["books"])[0][0]
        status, reply = call(service.connection(), "POST", "/mosstally/api/acct/profile/save",
                             {"phone": phones["books"], "ledger_id": ledger, "enabled": True, "book_type": "FULL",
                              "registered_capital": 300000.0, "monthly_sales": 50000.0, "filed": True,
                              "filed_at": "%d-01-05 09:30:00" % YEAR, "basic_forms": [], "start_year": YEAR,
                              "start_month": 1}, books_token)
        if reply.get("code") != 1000:
            sys.exit("the books were not set up: %s" % reply)
        # The chart is made on its first read.
        call(service.connection(), "GET", "/mosstally/api/acct/subjects?phone=%s&ledger_id=%d"
             % (phones["books"], ledger), token=books_token)
        first_exit = service.stop()
        seed(service.database, phones["lister"], ledger)
        service.start()
        tokens = {kind: sign_in(service, phone) for kind, phone in phones.items()}

        load = Load(service, options.seconds)

        def save(connection, n):
            status, reply = call(connection, "POST", "/mosstally/record/save",
                                 {"phone": phones["writer"], "category": "餐饮", "amount": 12.5, "description": "午饭",
                                  "is_expense": True, "is_posted": True, "record_date": "2026-03-05",
                                  "record_time": "12:30", "client_request_id": "tsan-save-%d" % n, "ledger": "私人"},
                                 tokens["writer"])
            return answered(status, reply, "record/save")

        def import_bill(connection, n):
            status, reply = call(connection, "POST", "/mosstally/bill/import",
                                 {"phone": phones["importer"], "ledger": "私人", "ledger_type": "personal",
                                  "file_name": "bill%d.csv" % n, "file_format": "txt", "content": bill(n),
                                  "content_encoding": "text"}, tokens["importer"])
            if status == 429:
                time.sleep(0.2)
            # The service closes the connection after an import's answer.
            connection.close()
            return answered(status, reply, "bill/import")

        reads = ["/mosstally/api/acct/book/general?phone=%s&ledger_id=%d&year=%d" % (phones["books"], ledger, YEAR),
                 "/mosstally/api/acct/book/trial-balance?phone=%s&ledger_id=%d&year=%d"
                 % (phones["books"], ledger, YEAR),
                 "/mosstally/record/stats/%s?start=2026-01-01&end=2026-12-31" % phones["writer"]]

        def read(connection, n):
            path = reads[n % len(reads)]
            token = tokens["writer"] if "record/stats" in path else tokens["books"]
            status, reply = call(connection, "GET", path, token=token)
            return answered(status, reply, path.split("?")[0])

        def talk(connection, n):
            status, reply = call(connection, "POST", "/mosstally/ai/chat",
                                 {"phone": phones["talker"], "messages": [{"role": "user", "content": CHAT[n % len(CHAT)]}],
                                  "source": "ai", "ledger": "私人", "ledger_type": "personal"}, tokens["talker"])
            return answered(status, reply, "ai/chat")

        def list_all(connection, n):
            status, reply = call(connection, "GET", "/mosstally/record/list/%s?start=2000-01-01&end=2099-12-31"
                                 % phones["lister"], token=tokens["lister"])
            if answered(status, reply, "record/list"):
                if len(reply.get("data") or []) < LIST_RECORDS:
                    raise ProblemError("record/list answered %d records of %d"
                                       % (len(reply.get("data") or []), LIST_RECORDS))
                return True
            return False

        load.run("writers", WRITERS, save)
        load.run("imports", IMPORTERS, import_bill)
        load.run("snapshot reads", READERS, read)
        load.run("the assistant", TALKERS, talk)
        load.run("spooled lists", LISTERS, list_all)
        load.wait()
        exit_code = service.stop()

        output = service.output()
        reports = re.findall(r"={18}\nWARNING: ThreadSanitizer:.*?\n={18}\n", output, re.S)
        for report in reports:
            print(report)
        print("done in %d s: %s" % (options.seconds, ", ".join("%s %d" % item for item in load.done.items())))
        failed = False
        if reports or "ThreadSanitizer" in output:
            print("ThreadSanitizer reports: %d" % max(len(reports), 1))
            failed = True
        if first_exit != 0 or exit_code != 0:
            print("the service ended with %s (first run) and %s" % (first_exit, exit_code))
            failed = True
        for problem in load.problems[:20]:
            print("problem: " + problem)
        failed = failed or bool(load.problems)
        for kind, count in load.done.items():
            if count == 0:
                print("nothing done: " + kind)
                failed = True
        if failed:
            print("service log: %d lines" % output.count("\n"))
            return 1
        print("no ThreadSanitizer report; the service ended with 0 both times")
        return 0


if __name__ == "__main__":
    sys.exit(main())
