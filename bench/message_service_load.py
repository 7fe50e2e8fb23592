#!/usr/bin/env python3
"""The system message list of the local service over 10,000 messages, by hand (not a test):

    bench/message_service_load.py [--service build/bin/moss_service] [--messages 10000]

Starts moss_service on a free port with a fresh data folder, registers one account, stops the
service and writes MESSAGES system messages of that account into its SQLite file (a tenth with two
pictures, a tenth with rich segments and a deep-link target, a third read, a few deleted), starts it
again and times GET /mosstally/message/list/{phone}. The list is asked 20 times over one keep-alive
connection after one warm-up; it prints the best, the median and the worst, the reply's size, and
checks the count, the order (newest first) and the decoded pictures and segments against the file, each
check with PASS or FAIL; exits 1 when one fails. The list's time has no target of its own."""

import argparse
import json
import os
import random
import sqlite3
import statistics
import sys
from datetime import datetime, timedelta

from bench_targets import BenchTargets

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PHONE = "13500000001"

# The service and the request helper of the statistics load run.
from record_stats_load import PASSWORD, Service, register, request


def seed(database, count):
    """Writes `count` messages; answers how many stay listed."""
    rng = random.Random(20261215)
    db = sqlite3.connect(database)
    user = db.execute("SELECT id FROM users WHERE phone = ?", (PHONE,)).fetchone()[0]
    start = datetime(2025, 1, 1, 8, 0, 0)
    rows = []
    listed = 0
    for i in range(count):
        created = (start + timedelta(minutes=53 * i)).strftime("%Y-%m-%d %H:%M:%S")
        images = "[]"
        segments = "[]"
        biz_type = ""
        biz_target = None
        if i % 10 == 3:
            images = json.dumps(["/mosstally/message/media/img-%d-a.png" % i,
                                 "/mosstally/message/media/img-%d-b.png" % i])
        if i % 10 == 7:
            segments = json.dumps([
                {"type": "text", "text": "本月账单已生成，点击查看明细。"},
                {"type": "image", "url": "/mosstally/message/media/seg-%d.png" % i},
                {"type": "link", "text": "查看凭证", "url": "https://example.com/v/%d" % i},
            ], ensure_ascii=False)
            biz_type = "acct_voucher"
            biz_target = json.dumps({"ledger_id": 1, "voucher_id": i})
        deleted = created if i % 97 == 0 else None
        if deleted is None:
            listed += 1
        rows.append((user, "系统通知 %d" % i, "这是第 %d 条系统消息，内容用于测量列表的读取。" % i,
                     1 if rng.random() < 0.33 else 0, created, images, segments, biz_type, biz_target, deleted))
    db.executemany("INSERT INTO messages (user_id, title, content, is_read, created_at, images, segments, "
                   "biz_type, biz_target, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()
    return listed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build", "bin", "moss_service"))
    parser.add_argument("--messages", type=int, default=10_000)
    options = parser.parse_args()
    service = Service(options.service)
    service.start()
    try:
        connection = service.connection()
        register(connection, service.database)
        connection.close()
        service.stop()

        listed = seed(service.database, options.messages)
        service.start()
        connection = service.connection()
        reply, _ = request(connection, "POST", "/mosstally/api/login", {"phone": PHONE, "password": PASSWORD})
        token = reply["access_token"]
        path = "/mosstally/message/list/" + PHONE
        request(connection, "GET", path, token=token)
        times = []
        for _ in range(20):
            reply, elapsed = request(connection, "GET", path, token=token)
            times.append(elapsed * 1000)
        size = len(json.dumps(reply, ensure_ascii=False, default=str).encode())
        print("%d messages written, %d listed; reply about %.1f MB" % (options.messages, listed, size / 1e6))
        print("list  best %7.1f ms  median %7.1f ms  worst %7.1f ms" %
              (min(times), statistics.median(times), max(times)))
        # The list's time has no target of its own (the message tab's is the client's, bench_message_list);
        # what it sends is checked.
        targets = BenchTargets()
        data = reply.get("data")
        answered = reply.get("code") == 1000 and isinstance(data, list)
        targets.holds("the list answered (1000, a list)", answered)
        if not answered:
            print("reply: %s" % str(reply)[:200])
            return targets.finish()
        targets.holds("every message not deleted listed (%d of %d)" % (len(data), listed), len(data) == listed)
        stamps = [(m["created_at"], m["id"]) for m in data]
        targets.holds("newest first", stamps == sorted(stamps, reverse=True))
        targets.holds("a message with its two pictures", any(len(m["images"]) == 2 for m in data))
        targets.holds("a message with its segments and target",
                      any(len(m["segments"]) == 3 and isinstance(m["biz_target"], dict) for m in data))
        return targets.finish()
    finally:
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
