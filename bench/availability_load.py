#!/usr/bin/env python3
"""Availability load runs of the local service, by hand (not a test); loopback only, bounded loops:

    bench/availability_load.py [--service build/bin/moss_service] connections
    bench/availability_load.py [--service build-release/bin/moss_service] import 100000 300000 1000000

connections: 500 connections that send nothing (each reconnects when the service closes it) and
  100 message sockets held open (50 users, two each), then another user saves 300 records (--saves) one
  after another; prints that user's p50/p99 and what the service did with the idle connections
  and the sockets.
import N...: for each N, a fresh service (--max-import-rows N) imports a bill of N distinct rows
  while another user saves a record every 20 ms; prints the import's time, the saves that failed
  or were slow, the service's peak memory (VmHWM), then lists all N records in one reply and
  prints the peak again and the memory held afterwards (VmRSS).
gone [N]: the client of an N-row import (200,000) leaves once the first rows are stored; prints
  how many rows the service kept and whether it logged the stop.
capped [MB]: a bill body of about MB megabytes (200) whose rows (about 2M) pass the row cap (the
  default 200,000) is sent as fast as the service reads it; prints the answer, when it came, how
  much of the body had been sent by then and the service's peak memory (VmHWM).
frame [MIB]: a message socket sends a frame announcing MIB MiB (300), then streams its payload
  until the service closes the socket; prints the close status, the bytes the client got to send
  and the service's peak memory (VmHWM) before and after.
Each target (connections: the saves' p99 under 200 ms; import: a million rows a minute, every row
written, every save beside it stored; gone, capped, frame: what each promises) is printed beside its
figure with PASS or FAIL; the exit code is 1 when one is missed."""

import argparse
import base64
import http.client
import json
import os
import selectors
import socket
import statistics
import sys
import threading
import time

import service_load
from bench_targets import BenchTargets
from service_load import PASSWORD, post, record_body

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# A bill of a million rows imported within a minute (Release), the time growing linearly.
IMPORT_ROWS_PER_SECOND = 1000000 / 60


class Service(service_load.Service):
    """The service over plain HTTP with the abuse limits lifted, and `extra` options."""

    def __init__(self, binary, extra=()):
        super().__init__(binary, False, ["--lift-abuse-limits", *extra])

    def connection(self, timeout=120):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def memory(self):
        """VmHWM and VmRSS of the service, in MiB."""
        values = {}
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                key, _, rest = line.partition(":")
                if key in ("VmHWM", "VmRSS"):
                    values[key] = int(rest.split()[0]) / 1024
        return values["VmHWM"], values["VmRSS"]

    def log_count(self, text):
        self.log.flush()
        with open(self.log.name) as log:
            return sum(1 for line in log if text in line)

    def stop(self):
        self.process.terminate()
        self.process.wait(30)


def sign_up(service, phone):
    connection = service.connection()
    post(connection, "/mosstally/api/send_code/register", {"phone": phone})
    code = service.sql("SELECT code FROM sms_outbox WHERE phone = ? ORDER BY id DESC LIMIT 1", phone)[0][0]
    post(connection, "/mosstally/api/register",
         {"phone": phone, "password": PASSWORD, "code": code, "agree": True, "age_group": "adult"})
    _, reply, _ = post(connection, "/mosstally/api/login", {"phone": phone, "password": PASSWORD})
    if reply.get("code") != 1000:
        sys.exit("sign-in failed: %s" % reply)
    return reply["access_token"]


def open_socket(port, phone, token):
    """A message socket opened by hand; answers the socket and the status line of the answer."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    key = base64.b64encode(os.urandom(16)).decode()
    sock.sendall(("GET /mosstally/ws/message/%s HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                  "Authorization: Bearer %s\r\n\r\n" % (phone, key, token)).encode())
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = sock.recv(4096)
        if not chunk:
            break
        head += chunk
    return sock, head.split(b"\r\n", 1)[0].decode(errors="replace")


def p99(values):
    ordered = sorted(values)
    return ordered[max(0, -(-len(ordered) * 99 // 100) - 1)]


def run_connections(options, targets):
    service = Service(options.service, options.extra)
    try:
        saver_phone = "13700000001"
        saver = sign_up(service, saver_phone)
        users = [("1370100%04d" % i) for i in range(50)]
        tokens = [sign_up(service, phone) for phone in users]

        stop = threading.Event()
        idle_closed = [0]

        def idle_connections():
            # 500 connections that never send; each one the service closes is opened again.
            selector = selectors.DefaultSelector()

            def connect():
                sock = socket.socket()
                sock.setblocking(False)
                sock.connect_ex(("127.0.0.1", service.port))
                selector.register(sock, selectors.EVENT_READ)

            for _ in range(500):
                connect()
            while not stop.is_set():
                for key, _ in selector.select(timeout=0.2):
                    try:
                        data = key.fileobj.recv(4096)
                    except OSError:
                        data = b""
                    if not data:
                        selector.unregister(key.fileobj)
                        key.fileobj.close()
                        idle_closed[0] += 1
                        connect()
            for key in list(selector.get_map().values()):
                key.fileobj.close()

        idle = threading.Thread(target=idle_connections)
        idle.start()
        sockets = []
        answers = {}
        for index in range(100):
            try:
                sock, status = open_socket(service.port, users[index // 2], tokens[index // 2])
                sockets.append(sock)
            except OSError as error:
                status = "no answer (%s)" % type(error).__name__
            answers[status] = answers.get(status, 0) + 1
        time.sleep(1)  # let the idle connections take their threads

        connection = service.connection(timeout=30)
        latencies = []
        failures = 0
        for i in range(options.saves):
            try:
                _, reply, elapsed = post(connection, "/mosstally/record/save",
                                         record_body(saver_phone, "avail-%d" % i), saver)
                latencies.append(elapsed)
                if reply.get("code") != 1000:
                    failures += 1
            except Exception:
                failures += 1
                connection = service.connection(timeout=30)
        stop.set()
        idle.join()
        for sock in sockets:
            sock.close()
        print("500 idle connections + 100 sockets: %d saves of another user: p50 %.1f ms, p99 %.1f ms, "
              "max %.1f ms, %d failed" % (options.saves, statistics.median(latencies) * 1000, p99(latencies) * 1000,
                                          max(latencies) * 1000, failures))
        print("  sockets answered: %s; idle connections closed by the service: %d" % (answers, idle_closed[0]))
        targets.below("another user's saves beside them, p99", p99(latencies) * 1000, 200)
        targets.holds("every save answered (%d failed)" % failures, failures == 0)
    finally:
        service.stop()


def bill(rows, shuffled=False):
    """N distinct rows over one year, in time order as exported bills are (or, shuffled, scattered
    over the year, which makes every batch touch index pages all over)."""
    lines = ["交易时间,收/支,金额,交易对方,商品"]
    per_day = -(-rows // 336)
    for i in range(rows):
        n = (i * 7919) % rows if shuffled else i
        day, minute = divmod(n, per_day)
        lines.append("2025-%02d-%02d %02d:%02d,支出,%d.%02d,商户%d,商品%d" %
                     (1 + day // 28, 1 + day % 28, minute // 60 % 24, minute % 60, 1 + n % 997, n % 100, n, n))
    return "\n".join(lines) + "\n"


def run_import(options, targets):
    for rows in options.rows:
        service = Service(options.service, ["--max-import-rows", str(rows), *options.extra])
        try:
            importer = "13700000002"
            saver = "13700000003"
            importer_token = sign_up(service, importer)
            saver_token = sign_up(service, saver)
            content = bill(rows, options.shuffled)
            stop = threading.Event()
            saves = []

            def save_while_importing():
                connection = service.connection(timeout=60)
                i = 0
                while not stop.is_set():
                    try:
                        status, reply, elapsed = post(connection, "/mosstally/record/save",
                                                      record_body(saver, "imp-%d-%d" % (rows, i)), saver_token)
                        saves.append((reply.get("code"), elapsed))
                    except Exception as error:
                        saves.append((str(error), 0))
                        connection = service.connection(timeout=60)
                    i += 1
                    time.sleep(0.02)

            saver_thread = threading.Thread(target=save_while_importing)
            saver_thread.start()
            connection = service.connection(timeout=900)
            started = time.perf_counter()
            _, reply, elapsed = post(connection, "/mosstally/bill/import",
                                     {"phone": importer, "ledger": "私人", "ledger_type": "personal",
                                      "file_name": "bill.csv", "file_format": "txt", "content": content,
                                      "content_encoding": "text"}, importer_token)
            stop.set()
            saver_thread.join()
            peak, _ = service.memory()
            data = reply.get("data") or {}
            failed = [s for s in saves if s[0] != 1000]
            slowest = max((s[1] for s in saves), default=0)
            stored = service.sql("SELECT COUNT(*) FROM records WHERE client_request_id LIKE 'imp-%'")[0][0]
            print("%7d rows: import %.1f s (code %s, written %s); during it %d saves of another user, %d failed, "
                  "slowest %.0f ms, %d stored; service peak %.0f MiB" %
                  (rows, elapsed, reply.get("code"), data.get("success_count"), len(saves), len(failed),
                   slowest * 1000, stored, peak))
            # Linear in the rows: a million in a minute (Release).
            targets.at_least("%d rows: rows imported a second" % rows, rows / elapsed, IMPORT_ROWS_PER_SECOND,
                             "/s")
            targets.holds("%d rows: every row written" % rows, data.get("success_count") == rows)
            targets.holds("%d rows: every save beside it answered and stored" % rows,
                          not failed and stored == len(saves))
            del content, reply, data
            connection = service.connection(timeout=900)
            connection.request("GET", "/mosstally/record/list/%s?start=2025-01-01&end=2025-12-31" % importer,
                               headers={"Authorization": "Bearer " + importer_token})
            response = connection.getresponse()
            listed = 0
            started = time.perf_counter()
            for line in iter(lambda: response.read(1 << 20), b""):
                listed += len(line)
            list_time = time.perf_counter() - started
            connection.close()
            time.sleep(1)
            peak, held = service.memory()
            print("         list of all %d records: %.0f MB in %.1f s; service peak %.0f MiB, holds %.0f MiB after" %
                  (rows, listed / 1e6, list_time, peak, held))
        finally:
            service.stop()


def run_gone(options, targets):
    """An import whose client leaves once the service has begun to write: it stops at the next
    batch, keeps what it stored and logs it."""
    rows = options.rows
    service = Service(options.service, ["--max-import-rows", str(rows), *options.extra])
    try:
        phone = "13700000004"
        token = sign_up(service, phone)
        body = json.dumps({"phone": phone, "ledger": "私人", "ledger_type": "personal", "file_name": "bill.csv",
                           "file_format": "txt", "content": bill(rows), "content_encoding": "text"}).encode()
        sock = socket.create_connection(("127.0.0.1", service.port))
        sock.sendall(b"POST /mosstally/bill/import HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     b"Authorization: Bearer " + token.encode() + b"\r\nContent-Length: " +
                     str(len(body)).encode() + b"\r\n\r\n" + body)
        deadline = time.time() + 300
        while time.time() < deadline and service.sql("SELECT COUNT(*) FROM records")[0][0] == 0:
            time.sleep(0.05)
        sock.close()
        while time.time() < deadline and service.log_count("客户端已断开，账单导入已停止") == 0:
            time.sleep(0.1)
        time.sleep(0.5)
        stored = service.sql("SELECT COUNT(*) FROM records")[0][0]
        print("client left during a %d-row import: %d rows stored, stop logged: %s" %
              (rows, stored, service.log_count("客户端已断开，账单导入已停止") == 1))
        targets.holds("the import stopped: some rows stored, not all", 0 < stored < rows)
        targets.holds("the stop logged once", service.log_count("客户端已断开，账单导入已停止") == 1)
    finally:
        service.stop()


def read_answer(sock, started, chunk=1 << 20, reset_ends=False):
    """Reads one HTTP answer (its head and the Content-Length body) from `sock`: the bytes read and
    the seconds from `started` to the first of them (None when none came). With `reset_ends`, a
    connection the service resets ends the answer instead of raising."""
    answer = b""
    elapsed = None
    try:
        while True:
            data = sock.recv(chunk)
            if not data:
                break
            if elapsed is None:
                elapsed = time.perf_counter() - started
            answer += data
            head_end = answer.find(b"\r\n\r\n")
            if head_end >= 0:
                sizes = [int(line.split(b":")[1]) for line in answer[:head_end].split(b"\r\n")
                         if line.lower().startswith(b"content-length:")]
                if sizes and len(answer) >= head_end + 4 + sizes[0]:
                    break
    except OSError:
        if not reset_ends:
            raise
    return answer, elapsed


def run_capped(options, targets):
    """A bill far over the row cap: refused while it arrives, its body never held whole."""
    service = Service(options.service, options.extra)
    try:
        phone = "13700000004"
        token = sign_up(service, phone)
        row = "2025-%02d-%02d %02d:%02d,支出,%d.%02d,商户%d,午餐与同事一起在公司楼下的面馆吃牛肉面加卤蛋 %d\n"
        pieces = []
        size = 0
        n = 0
        target = options.mb * 1000 * 1000
        while size < target:
            text = row % (1 + n % 12, 1 + n % 28, n // 60 % 24, n % 60, 1 + n % 997, n % 100, n, n)
            piece = json.dumps(text, ensure_ascii=False)[1:-1].encode()
            pieces.append(piece)
            size += len(piece)
            n += 1
        head = json.dumps({"phone": phone, "ledger": "私人", "ledger_type": "personal", "file_name": "bill.csv",
                           "file_format": "txt", "content": ""}, ensure_ascii=False).encode()[:-2]
        body = head + json.dumps("交易时间,收/支,金额,交易对方,商品\n", ensure_ascii=False)[1:-1].encode() + \
            b"".join(pieces) + b'", "content_encoding": "text"}'
        del pieces
        sock = socket.create_connection(("127.0.0.1", service.port), timeout=600)
        sock.sendall(b"POST /mosstally/bill/import HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     b"Authorization: Bearer " + token.encode() + b"\r\nContent-Length: " +
                     str(len(body)).encode() + b"\r\n\r\n")
        sent = [0]
        answered = threading.Event()

        def send():
            view = memoryview(body)
            try:
                while sent[0] < len(body) and not answered.is_set():
                    sent[0] += sock.send(view[sent[0]:sent[0] + (1 << 20)])
            except OSError:
                pass

        started = time.perf_counter()
        sender = threading.Thread(target=send)
        sender.start()
        answer, elapsed = read_answer(sock, started)
        at_answer = sent[0]
        answered.set()
        sender.join()
        sock.close()
        peak, _ = service.memory()
        status = answer.split(b"\r\n", 1)[0].decode(errors="replace")
        reply = json.loads(answer.partition(b"\r\n\r\n")[2] or b"{}")
        print("%d MB body (%d rows): %s, code %s, \"%s\" after %.1f s, with %.0f MB of the body sent; "
              "service peak %.0f MiB" % (len(body) // 1000000, n, status, reply.get("code"), reply.get("message"),
                                        elapsed, at_answer / 1e6, peak))
        targets.holds("refused (2003) before the whole body was sent",
                      reply.get("code") == 2003 and at_answer < len(body))
    finally:
        service.stop()


def run_frame(options, targets):
    """A frame far over the socket's limit: refused from its head, its payload never held."""
    service = Service(options.service, options.extra)
    try:
        phone = "13700000005"
        token = sign_up(service, phone)
        sock, status = open_socket(service.port, phone, token)
        if not status.startswith("HTTP/1.1 101"):
            sys.exit("socket refused: %s" % status)
        before, _ = service.memory()
        length = options.mib * 1024 * 1024
        sock.sendall(b"\x81\xff" + length.to_bytes(8, "big") + b"mask")
        chunk = bytes(1024 * 1024)
        sent = 0
        try:
            while sent < length:
                sent += sock.send(chunk[:min(len(chunk), length - sent)])
        except OSError:
            pass
        received = b""
        sock.settimeout(30)
        try:
            while True:
                data = sock.recv(4096)
                if not data:
                    break
                received += data
        except OSError:
            pass
        after, _ = service.memory()
        close = received[2:4] if received[:1] == b"\x88" else b""
        status = int.from_bytes(close, "big") if close else None
        print("frame announcing %d MiB: close status %s after %.1f MiB of payload sent; service peak memory "
              "%.0f MiB before, %.0f MiB after" % (options.mib, status, sent / 1048576, before, after))
        targets.holds("closed with 1009 before its payload was read", status == 1009 and sent < length)
    finally:
        service.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build", "bin", "moss_service"))
    parser.add_argument("--extra", action="append", default=[],
                        help="an option passed on to the service (repeat it; e.g. --extra=--threads --extra=128)")
    commands = parser.add_subparsers(dest="command", required=True)
    connections = commands.add_parser("connections")
    connections.add_argument("--saves", type=int, default=300)
    imports = commands.add_parser("import")
    imports.add_argument("rows", type=int, nargs="+")
    imports.add_argument("--shuffled", action="store_true", help="rows scattered over the year")
    gone = commands.add_parser("gone")
    gone.add_argument("rows", type=int, nargs="?", default=200000)
    capped = commands.add_parser("capped")
    capped.add_argument("mb", type=int, nargs="?", default=200)
    frame = commands.add_parser("frame")
    frame.add_argument("mib", type=int, nargs="?", default=300)
    options = parser.parse_args()
    run = {"connections": run_connections, "import": run_import, "gone": run_gone,
           "capped": run_capped, "frame": run_frame}[options.command]
    targets = BenchTargets()
    run(options, targets)
    sys.exit(targets.finish())


if __name__ == "__main__":
    main()
