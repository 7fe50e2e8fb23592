#!/usr/bin/env python3
"""Invoice pictures read by the local service, by hand (not a test); loopback only:

    cmake --build build --target bench_draw_invoice_pictures moss_service
    bench/acct_recognize_load.py [--service build/bin/moss_service]
                                 [--draw build/bin/bench_draw_invoice_pictures]

Draws nine invoice pictures, starts moss_service with a fresh data folder, registers the books of
a business ledger and posts the nine pictures in one request to
"/mosstally/api/acct/document/recognize". Prints the time to the reply, the time per picture, the
service's CPU time, and for the number, the date, the total and the tax how many of the nine were
read right and how many wrong, against what bench_draw_invoice_pictures drew (picture n: number
2633200000001234567n, 2026-03-0n, 1,000.00 × n before a 6 % tax, so a total of 1,060.00 × n).
Targets, each printed beside its figure with PASS or FAIL: the reply within 60 s on two
recognition threads (the client waits 120 s), nothing read wrong, and each of the four fields read
right on at least 8 of the 9. Exits 1 on a miss."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import uuid

from availability_load import Service, sign_up
from bench_targets import BenchTargets
from recognize_bill_load import cpu_seconds
from service_load import post

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PHONE = "13900000502"
PICTURES = 9
LEAST_RIGHT = 8


def truth(n):
    """What picture n carries, as the reply spells it."""
    return {"no": "2633200000001234567%d" % n, "date": "2026-03-0%d" % n,
            "amount": 1060.0 * n, "tax": 60.0 * n}


def same(key, read, right):
    if key in ("amount", "tax"):
        try:
            return abs(float(read) - right) < 0.005
        except (TypeError, ValueError):
            return False
    return str(read) == right


def field(boundary, name, value):
    return ("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n" % (boundary, name, value)).encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", default=os.path.join(ROOT, "build", "bin", "moss_service"))
    parser.add_argument("--draw", default=os.path.join(ROOT, "build", "bin", "bench_draw_invoice_pictures"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="moss_invoices_") as folder:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([args.draw, folder], check=True, env=env)
        service = Service(args.service)
        targets = BenchTargets()
        try:
            token = sign_up(service, PHONE)
            ledger = service.sql("SELECT l.id FROM ledgers l JOIN users u ON u.id = l.user_id "
                                 "WHERE u.phone = ? AND l.name = '个体户'", PHONE)[0][0]
            _, saved, _ = post(service.connection(), "/mosstally/api/acct/profile/save",
                               {"phone": PHONE, "ledger_id": ledger, "enabled": True, "book_type": "FULL",
                                "registered_capital": 300000.0, "monthly_sales": 50000.0, "filed": True,
                                "filed_at": "2026-01-05 09:30:00", "basic_forms": [], "start_year": 2026,
                                "start_month": 1}, token)
            if saved.get("code") != 1000:
                sys.exit("books not registered: %s" % saved)
            boundary = "bench-" + uuid.uuid4().hex
            body = (field(boundary, "phone", PHONE) + field(boundary, "ledger_id", ledger)
                    + field(boundary, "kind", "invoice") + field(boundary, "entity_name", "青禾小店"))
            for n in range(1, PICTURES + 1):
                with open(os.path.join(folder, "invoice_%d.png" % n), "rb") as f:
                    body += (("--%s\r\nContent-Disposition: form-data; name=\"image\"; filename=\"invoice_%d.png\"\r\n"
                              "Content-Type: image/png\r\n\r\n" % (boundary, n)).encode() + f.read() + b"\r\n")
            body += ("--%s--\r\n" % boundary).encode()
            connection = service.connection(timeout=130)
            cpu_before = cpu_seconds(service.process.pid)
            started = time.perf_counter()
            connection.request("POST", "/mosstally/api/acct/document/recognize", body,
                               {"Content-Type": "multipart/form-data; boundary=" + boundary,
                                "Authorization": "Bearer " + token})
            reply = json.loads(connection.getresponse().read())
            wall = time.perf_counter() - started
            cpu = cpu_seconds(service.process.pid) - cpu_before
            vouchers = (reply.get("data") or {}).get("vouchers") or []
            tally = {key: [0, 0] for key in ("no", "date", "amount", "tax")}
            for voucher in vouchers:
                source = str(voucher.get("source_id", ""))
                n = int(source[1:]) if source[1:].isdigit() else 0
                if not 1 <= n <= PICTURES:
                    continue
                for key, counts in tally.items():
                    if voucher.get(key) in (None, ""):
                        continue
                    counts[0 if same(key, voucher[key], truth(n)[key]) else 1] += 1
            print("%d pictures: reply %.1f s, %.1f s per picture, cpu %.1f s; code %s, %d entries" % (
                PICTURES, wall, wall / PICTURES, cpu, reply.get("code"), len(vouchers)))
            targets.below("the reply", wall, 60, "s")
            targets.holds("answered 1000", reply.get("code") == 1000)
            for key, (right, wrong) in tally.items():
                targets.at_least("%s read right (of %d)" % (key, PICTURES), right, LEAST_RIGHT)
                targets.at_most("%s read wrong" % key, wrong, 0, "")
        finally:
            service.stop()
    return targets.finish()


if __name__ == "__main__":
    sys.exit(main())
