#!/usr/bin/env python3
"""Bills read from captures by the local service, by hand (not a test); loopback only:

    cmake --build build --target bench_draw_bill_pages moss_service
    bench/recognize_bill_load.py [--service build/bin/moss_service] [--draw build/bin/bench_draw_bill_pages]
                                 [--rounds 3]

Draws two payment pages (a 1280 x 800 desktop capture and a 1080 x 2340 phone screenshot), starts
moss_service with a fresh data folder, and sends each page to "/mosstally/ai/recognize" (the bill
form) one at a time and four at a time. Prints, per page and concurrency, the wall time of each
answer (p50 and max) and the service's CPU time per picture, and checks that every answer read
36.50. Targets: a 1280 x 800 capture read one at a time under 5 s (p50), every answer 36.50; each
printed beside its figure with PASS or FAIL. Exits 1 on a miss."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

from availability_load import Service, sign_up
from bench_targets import BenchTargets

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PHONE = "13900000501"


def cpu_seconds(pid):
    """User and system CPU time of the process, in seconds."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def recognize(service, token, picture):
    boundary = "bench-" + uuid.uuid4().hex
    with open(picture, "rb") as f:
        data = f.read()
    body = (("--%s\r\nContent-Disposition: form-data; name=\"phone\"\r\n\r\n%s\r\n" % (boundary, PHONE)).encode()
            + ("--%s\r\nContent-Disposition: form-data; name=\"image\"; filename=\"page.png\"\r\n"
               "Content-Type: image/png\r\n\r\n" % boundary).encode()
            + data + ("\r\n--%s--\r\n" % boundary).encode())
    connection = service.connection(timeout=120)
    started = time.perf_counter()
    connection.request("POST", "/mosstally/ai/recognize", body,
                       {"Content-Type": "multipart/form-data; boundary=" + boundary,
                        "Authorization": "Bearer " + token})
    response = connection.getresponse()
    reply = response.read()
    return time.perf_counter() - started, reply


def run(service, token, picture, concurrency, rounds, targets):
    walls = []
    failures = 0
    cpu_before = cpu_seconds(service.process.pid)
    for _ in range(rounds):
        results = [None] * concurrency

        def work(index):
            results[index] = recognize(service, token, picture)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(concurrency)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for wall, reply in results:
            walls.append(wall)
            if b'"amount":36.5' not in reply:
                failures += 1
    cpu = (cpu_seconds(service.process.pid) - cpu_before) / (rounds * concurrency)
    print("%-22s x%d  wall p50 %.2f s  max %.2f s  cpu/picture %.2f s  unread %d" % (
        os.path.basename(picture), concurrency, statistics.median(walls), max(walls), cpu, failures))
    name = "%s x%d" % (os.path.basename(picture), concurrency)
    if os.path.basename(picture).startswith("desktop") and concurrency == 1:
        targets.below(name + ": wall p50", statistics.median(walls), 5, "s")
    targets.holds(name + ": every answer read 36.50", failures == 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", default=os.path.join(ROOT, "build", "bin", "moss_service"))
    parser.add_argument("--draw", default=os.path.join(ROOT, "build", "bin", "bench_draw_bill_pages"))
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="moss_bill_pages_") as pages:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([args.draw, pages], check=True, env=env)
        service = Service(args.service)
        targets = BenchTargets()
        try:
            token = sign_up(service, PHONE)
            for name in ("desktop_1280x800.png", "phone_1080x2340.png"):
                for concurrency in (1, 4):
                    run(service, token, os.path.join(pages, name), concurrency, args.rounds, targets)
        finally:
            service.stop()
    return targets.finish()


if __name__ == "__main__":
    sys.exit(main())
