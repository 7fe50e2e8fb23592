#!/usr/bin/env python3
"""Invoice pictures read by the local service, by hand (not a test); loopback only:

    cmake --build build --target bench_draw_invoice_pictures moss_service
    bench/acct_recognize_load.py [--service build/bin/moss_service]
                                 [--draw build/bin/bench_draw_invoice_pictures]

Draws nine invoice pictures, starts moss_service with a fresh data folder, registers the books of
a business ledger and posts the nine pictures in one request to
"/mosstally/api/acct/document/recognize". Prints the time to the reply, the time per picture, the
service's CPU time and how many invoices were read with their number and total. Aim: the reply
within 60 s on two recognition threads (the batch stops reading at 100 s; the client waits 120 s)."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import uuid

from availability_load import Service, sign_up
from recognize_bill_load import cpu_seconds
from service_load import post

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PHONE = "13900000502"
PICTURES = 9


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
            def count(key):
                return sum(1 for v in vouchers if v.get(key))
            print("%d pictures: reply %.1f s, %.1f s per picture, cpu %.1f s; code %s, %d entries: %d numbers, "
                  "%d dates, %d totals, %d taxes" % (PICTURES, wall, wall / PICTURES, cpu, reply.get("code"),
                                                     len(vouchers), count("no"), count("date"), count("amount"),
                                                     count("tax")))
        finally:
            service.stop()


if __name__ == "__main__":
    sys.exit(main())
