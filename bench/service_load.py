#!/usr/bin/env python3
"""Load run of the local service, by hand (not a test):

    bench/service_load.py [--service build/bin/moss_service] [--tls]

Starts moss_service on a free port with a fresh data folder, its abuse limits on (as scripts/run
starts it), and runs three loads, each from many threads with a connection apiece:
  - 200 sign-ins at once (200 accounts, made first);
  - 200 record saves from one thread, one after another (target: p50 under 3 ms);
  - 1,000 record saves from 50 writers (target: p50 under 10 ms, p99 under 50 ms);
  - the same client_request_id saved by 10 threads at once, 20 times over.
The 50 writers are 50 processes, not threads: one interpreter's lock would otherwise queue the
replies that have arrived behind the other threads' JSON work, and the client, not the service, would set
the figure. For the same reason the timed saves are sent as bytes built beforehand and their replies are
read by their Content-Length and checked after the timed loop (see Exchanges).
For each it prints the throughput and the p50/p99 latency (with the target beside it, PASS or FAIL),
and it checks that nothing was lost or stored twice (every reply, and the rows in the service's
SQLite file). Exits non-zero on a miss or a problem."""

import argparse
import hashlib
import http.client
import json
import multiprocessing
import os
import socket
import sqlite3
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PASSWORD = hashlib.sha256(b"Abcdefg1!").hexdigest()


class Service:
    def __init__(self, binary, tls, extra=()):
        self.dir = tempfile.TemporaryDirectory(prefix="moss_bench_")
        self.data = os.path.join(self.dir.name, "data")
        os.makedirs(self.data)
        args = [binary, "--port", "0", "--data-dir", self.data, *extra]
        self.context = None
        if tls:
            self._make_certificate()
            args += ["--tls-cert", self.cert, "--tls-key", self.key]
            self.context = ssl.create_default_context(cafile=self.cert)
        self.log = open(os.path.join(self.dir.name, "service.log"), "w+")
        self.process = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT)
        self.port = self._wait_for_port()

    def _make_certificate(self):
        self.cert = os.path.join(self.dir.name, "server.pem")
        self.key = os.path.join(self.dir.name, "server.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", self.key, "-out", self.cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)

    def _wait_for_port(self, seconds=10):
        deadline = time.time() + seconds
        while time.time() < deadline:
            self.log.seek(0)
            for line in self.log:
                try:
                    record = json.loads(line)
                except ValueError:
                    continue
                if record.get("msg") == "本地服务已启动":
                    return record["port"]
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        sys.exit("the service did not start; see " + self.log.name)

    def connection(self):
        if self.context:
            return http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context, timeout=120)
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)

    def sql(self, query, *binds):
        with sqlite3.connect("file:%s?mode=ro" % os.path.join(self.data, "moss_service.sqlite"), uri=True) as db:
            return db.execute(query, binds).fetchall()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class Exchanges:
    """One keep-alive connection for timed requests. Each request is built beforehand; a reply is
    read up to the end of its body (by its Content-Length) and its JSON is read after the timed loop.
    http.client reads every reply's head with the e-mail parser: under 50 writers that took about
    1.1 ms of CPU per exchange, most of the machine, and the client's own queue for a core set the
    figure, not the service."""

    def __init__(self, service):
        self.service = service
        self.socket = None
        self.pending = b""

    def request(self, path, body, token):
        data = json.dumps(body).encode()
        head = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json; charset=utf-8\r\n"
                "Authorization: Bearer %s\r\nContent-Length: %d\r\n\r\n" % (path, self.service.port, token, len(data)))
        return head.encode() + data

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.service.port), timeout=120)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.service.context:
            sock = self.service.context.wrap_socket(sock, server_hostname="127.0.0.1")
        self.socket = sock

    def exchange(self, request):
        """Sends `request`; answers the reply's status, its body and the time from the send to the
        body's last byte."""
        started = time.perf_counter()
        self.socket.sendall(request)
        buffer = self.pending
        end = buffer.find(b"\r\n\r\n")
        while end < 0:
            buffer += self._receive()
            end = buffer.find(b"\r\n\r\n")
        head = buffer[:end].lower()
        at = head.find(b"\r\ncontent-length:")
        if at < 0:
            raise ValueError("a reply without Content-Length: %r" % head)
        stop = head.find(b"\r\n", at + 2)
        length = int(head[at + 17:stop if stop >= 0 else len(head)])
        while len(buffer) < end + 4 + length:
            buffer += self._receive()
        elapsed = time.perf_counter() - started
        self.pending = buffer[end + 4 + length:]
        return int(head.split(b" ", 2)[1]), buffer[end + 4:end + 4 + length], elapsed

    def _receive(self):
        chunk = self.socket.recv(65536)
        if not chunk:
            raise ConnectionError("the service closed the connection")
        return chunk


def post(connection, path, body, token=None):
    headers = {"Content-Type": "application/json; charset=utf-8"}
    if token:
        headers["Authorization"] = "Bearer " + token
    started = time.perf_counter()
    connection.request("POST", path, json.dumps(body), headers)
    response = connection.getresponse()
    reply = json.loads(response.read())
    return response.status, reply, time.perf_counter() - started


def get(connection, path, token):
    connection.request("GET", path, headers={"Authorization": "Bearer " + token})
    response = connection.getresponse()
    return response.status, json.loads(response.read())


def run_threads(count, work):
    """Runs work(index, barrier) on `count` threads released together; answers the results and the
    wall time from the release to the last thread's end."""
    barrier = threading.Barrier(count + 1)
    results = [None] * count

    def body(index):
        try:
            results[index] = work(index, barrier)
        except Exception as error:  # a failed exchange is counted, not fatal
            results[index] = error

    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    barrier.wait()
    started = time.perf_counter()
    for thread in threads:
        thread.join()
    return results, time.perf_counter() - started


def run_processes(count, work):
    """Runs work in `count` forked processes. work(index) prepares and answers a pair (run, settle):
    every process's run starts when all are released together, and settle(what run answered) answers
    the process's result once every run has ended, so that no process's checking or leaving takes a
    core from another's timed exchanges. Answers the results (each result, or an error's text) and
    the wall time from the release to the last run's end. Forked, so work may be a closure."""
    context = multiprocessing.get_context("fork")
    ready = context.Barrier(count + 1)
    go = context.Event()
    ended = context.Barrier(count + 1)
    results = context.Queue()
    processes = [context.Process(target=_process_body, args=(work, index, ready, go, ended, results))
                 for index in range(count)]
    for process in processes:
        process.start()
    ready.wait()
    started = time.perf_counter()
    go.set()
    ended.wait()
    wall = time.perf_counter() - started
    answers = [None] * count
    for _ in range(count):
        index, answer = results.get()
        answers[index] = answer
    for process in processes:
        process.join()
    return answers, wall


def _process_body(work, index, ready, go, ended, results):
    answer = None
    try:
        run, settle = work(index)
        ready.wait()
        go.wait()
        ran = run()
    except Exception as error:  # a failed exchange is counted, not fatal
        answer = "%s: %s" % (type(error).__name__, error)
    try:
        ended.wait()
        if answer is None:
            answer = settle(ran)
    except Exception as error:
        answer = "%s: %s" % (type(error).__name__, error)
    results.put((index, answer))


def report(name, latencies, wall, p50_target=None, p99_target=None):
    """Prints the figures; answers the missed targets' texts."""
    ordered = sorted(latencies)
    p50 = statistics.median(ordered) * 1000
    p99 = ordered[max(0, -(-len(ordered) * 99 // 100) - 1)] * 1000
    targets = []
    missed = []
    for label, value, target in (("p50", p50, p50_target), ("p99", p99, p99_target)):
        if target is None:
            continue
        ok = value < target
        targets.append("%s < %d ms %s" % (label, target, "PASS" if ok else "FAIL"))
        if not ok:
            missed.append("%s: %s %.1f ms, target %d ms" % (name, label, value, target))
    print("%-40s %6d requests  %8.1f req/s  p50 %8.1f ms  p99 %8.1f ms%s" %
          (name, len(ordered), len(ordered) / wall, p50, p99, ("  (" + ", ".join(targets) + ")") if targets else ""))
    return missed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", default=os.path.join(ROOT, "build", "bin", "moss_service"))
    parser.add_argument("--tls", action="store_true", help="over HTTPS")
    options = parser.parse_args()
    service = Service(options.service, options.tls)
    problems = []
    try:
        # 200 accounts, each registered through its own code.
        phones = ["135%08d" % i for i in range(200)]
        connection = service.connection()
        for phone in phones:
            post(connection, "/mosstally/api/send_code/register", {"phone": phone})
            code = service.sql("SELECT code FROM sms_outbox WHERE phone = ? ORDER BY id DESC LIMIT 1", phone)[0][0]
            status, reply, _ = post(connection, "/mosstally/api/register", {
                "phone": phone, "password": PASSWORD, "code": code, "agree": True, "age_group": "adult"})
            if reply["code"] != 1000:
                sys.exit("registration failed: %s" % reply)

        def sign_in(index, barrier):
            # Connected after the release: over TLS a handshake needs a service thread, and
            # connections beyond --threads wait for one.
            connection = service.connection()
            barrier.wait()
            status, reply, elapsed = post(connection, "/mosstally/api/login",
                                          {"phone": phones[index], "password": PASSWORD})
            return reply.get("code"), reply.get("access_token"), elapsed

        results, wall = run_threads(200, sign_in)
        failed = [r for r in results if isinstance(r, Exception) or r[0] != 1000]
        results = [r if not isinstance(r, Exception) else (None, None, 0) for r in results]
        report("200 sign-ins at once", [r[2] for r in results], wall)
        if failed:
            problems.append("%d sign-ins failed: %s" % (len(failed), failed[:3]))
        tokens = [r[1] for r in results]

        # 200 saves from one thread: one writer alone.
        exchanges = Exchanges(service)
        requests = [exchanges.request("/mosstally/record/save", record_body(phones[0], "rec-single-%d" % i),
                                      tokens[0]) for i in range(200)]
        exchanges.connect()
        started = time.perf_counter()
        replies = [exchanges.exchange(request) for request in requests]
        wall = time.perf_counter() - started
        for i, (status, body, _) in enumerate(replies):
            reply = json.loads(body)
            if reply.get("code") != 1000:
                problems.append("single save %d: %s" % (i, reply))
        problems += report("200 record saves from one thread", [r[2] for r in replies], wall, p50_target=3)

        # 1,000 saves from 50 writers, each as one of the accounts, each a process of its own.
        def save(index):
            # A new process's first exchange pays for its own start (imports, pages copied after the
            # fork): one read on a connection of its own before the release keeps that out of the
            # figures, which measure the service.
            warm = service.connection()
            get(warm, "/mosstally/ledger/list/" + phones[index], tokens[index])
            warm.close()
            exchanges = Exchanges(service)
            requests = [exchanges.request("/mosstally/record/save",
                                          record_body(phones[index], "rec-bench-%d-%d" % (index, i)), tokens[index])
                        for i in range(20)]

            def run():
                # Connected once all are released: a connection that sends nothing for a while is
                # closed by the service, and starting 50 processes on a busy machine takes a while.
                exchanges.connect()
                return [exchanges.exchange(request) for request in requests]

            def settle(replies):
                out = []
                for status, body, elapsed in replies:
                    reply = json.loads(body)
                    out.append((reply.get("code"), (reply.get("data") or {}).get("id"), elapsed))
                return out
            return run, settle

        results, wall = run_processes(50, save)
        if any(isinstance(r, str) for r in results):
            problems.append("save processes failed: %s" % [r for r in results if isinstance(r, str)][:3])
        flat = [item for result in results if not isinstance(result, str) for item in result]
        problems += report("1,000 record saves from 50 writers", [r[2] for r in flat], wall, p50_target=10,
                           p99_target=50)
        ids = [r[1] for r in flat if r[0] == 1000]
        stored = service.sql("SELECT COUNT(*), COUNT(DISTINCT client_request_id) FROM records "
                             "WHERE client_request_id LIKE 'rec-bench-%'")[0]
        if len(ids) != 1000 or len(set(ids)) != 1000 or stored != (1000, 1000):
            problems.append("saves: %d answered, %d distinct ids, rows %s" % (len(ids), len(set(ids)), stored))

        # One request id from 10 threads at once, 20 rounds.
        latencies = []
        total_wall = 0.0
        for round_index in range(20):
            request_id = "rec-same-%d" % round_index

            def repeat(index, barrier):
                connection = service.connection()
                barrier.wait()
                status, reply, elapsed = post(connection, "/mosstally/record/save",
                                              record_body(phones[0], request_id), tokens[0])
                return reply.get("code"), (reply.get("data") or {}).get("id"), elapsed

            results, wall = run_threads(10, repeat)
            if any(isinstance(r, Exception) for r in results):
                problems.append("request id %s: %s" % (request_id, results))
                continue
            total_wall += wall
            latencies += [r[2] for r in results]
            rows = service.sql("SELECT COUNT(*) FROM records WHERE client_request_id = ?", request_id)[0][0]
            if any(r[0] != 1000 for r in results) or len({r[1] for r in results}) != 1 or rows != 1:
                problems.append("request id %s: replies %s, rows %d" % (request_id, results, rows))
        report("one request id from 10 threads (x20)", latencies, total_wall)
    finally:
        service.stop()
    if problems:
        print("PROBLEMS:\n  " + "\n  ".join(problems))
        sys.exit(1)
    print("nothing lost, nothing stored twice")


def record_body(phone, request_id):
    return {"phone": phone, "category": "餐饮", "amount": 12.5, "description": "午饭", "is_expense": True,
            "is_posted": True, "record_date": "2026-03-05", "record_time": "12:30",
            "client_request_id": request_id, "ledger": "私人"}


if __name__ == "__main__":
    main()
