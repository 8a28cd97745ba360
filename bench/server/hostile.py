#!/usr/bin/env python3
"""What hostile clients cost lumora-server (not part of the test suite).

    bench/server/hostile.py [path/to/lumora-server ...]

Starts each given server binary on its own demo shop and measures, in one run:
  logins     30 parallel wrong passwords on one account: password checks let through
             (answered 401) against refused (429), and the server's peak memory; then
             30 parallel logins under 30 unknown names: peak memory
  chunked    a chunked POST of 100 pieces of 1 MiB: the status, how many MiB the server
             took before answering, and its peak memory
  no length  a POST without Content-Length or chunked encoding: seconds to an answer
  starve     with 64 connections sending a header one byte per second and 500 idle
             keep-alive connections open: how many of 6 requests of a normal client are
             answered, and the slowest of them (goal: all, each within 1 s)
  connects   200 simultaneous connects, each asking once: how many are answered
  headers    8 parallel requests of 1 000 000 headers each: their statuses, seconds to the
             answers, and the server's memory before, at its peak and 3 s later
  slow head  1 100 connections sending a header one byte per second (--header-timeout 10):
             seconds until the server cut them and with what, and a normal client's slowest
             answer meanwhile
  rounds     three rounds of 1 000 simultaneous connects, each asking once: answers per round
Numbers go to standard output, one line per figure.
"""
import json
import os
import resource
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

PASSWORD = "bench-parola-1"


class Server:
    def __init__(self, binary, extra=()):
        self.dir = tempfile.mkdtemp(prefix="lumora-hostile-")
        port_file = os.path.join(self.dir, "port")
        self.proc = subprocess.Popen(
            [binary, "--db", os.path.join(self.dir, "shop.db"), "--listen", "127.0.0.1:0", "--port-file", port_file,
             "--seed", "demo", "--seed-customers", "12", "--demo-password", PASSWORD, "--quiet", *extra],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while time.time() < deadline and not os.path.exists(port_file):
            time.sleep(0.05)
        self.port = int(open(port_file).read())

    def peak_mib(self):
        for line in open(f"/proc/{self.proc.pid}/status"):
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
        return -1

    def rss_mib(self):
        for line in open(f"/proc/{self.proc.pid}/status"):
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
        return -1

    def alive(self):
        return self.proc.poll() is None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        subprocess.run(["rm", "-rf", self.dir])


def connect(port, timeout=20.0):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_answer(s, timeout=20.0):
    """Status of one HTTP answer, or 0 when none came in time."""
    s.settimeout(timeout)
    data = b""
    try:
        while True:
            end = data.find(b"\r\n\r\n")
            if end >= 0:
                head = data[:end].decode("latin-1")
                length = 0
                for line in head.split("\r\n")[1:]:
                    if line.lower().startswith("content-length:"):
                        length = int(line.split(":")[1])
                if len(data) >= end + 4 + length:
                    return int(head.split(" ")[1])
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    except (socket.timeout, ConnectionError):
        pass
    return int(data.split(b" ")[1]) if data.startswith(b"HTTP/1.1 ") else 0


def request(port, method, path, body=None, token=None, timeout=20.0):
    s = connect(port, timeout)
    payload = json.dumps(body).encode() if body is not None else b""
    head = f"{method} /lumora/v1/{path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
    if token:
        head += f"Authorization: Bearer {token}\r\n"
    if body is not None:
        head += f"Content-Type: application/json\r\nContent-Length: {len(payload)}\r\n"
    s.sendall(head.encode() + b"\r\n" + payload)
    status = read_answer(s, timeout)
    s.close()
    return status


def parallel_logins(port, names):
    statuses = {}
    lock = threading.Lock()

    def one(name):
        try:
            status = request(port, "POST", "auth/login", {"login": name, "password": "yanlis-parola"}, timeout=60)
        except OSError:
            status = 0
        with lock:
            statuses[status] = statuses.get(status, 0) + 1

    threads = [threading.Thread(target=one, args=(n,)) for n in names]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return dict(sorted(statuses.items()))


def bench_logins(binary):
    with Server(binary) as srv:
        print(f"logins  one account, 30 at once: answers {parallel_logins(srv.port, ['ayse'] * 30)}, "
              f"peak {srv.peak_mib():.0f} MiB")
    with Server(binary) as srv:
        names = [f"tahmin-{i}" for i in range(30)]
        print(f"logins  30 unknown names at once: answers {parallel_logins(srv.port, names)}, "
              f"peak {srv.peak_mib():.0f} MiB")


def bench_chunked(binary):
    with Server(binary) as srv:
        before = srv.rss_mib()
        s = connect(srv.port)
        s.sendall(b"POST /lumora/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  b"Transfer-Encoding: chunked\r\n\r\n")
        piece = b"100000\r\n" + b" " * (1 << 20) + b"\r\n"
        sent = 0
        s.setblocking(False)
        for _ in range(100):
            view = memoryview(piece)
            while view:
                _, writable, _ = select.select([], [s], [], 10)
                if not writable:
                    break
                try:
                    view = view[s.send(view):]
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    view = None
                    break
            if view is None or view:
                break
            sent += 1
        try:
            s.sendall(b"0\r\n\r\n")
        except OSError:
            pass
        s.setblocking(True)
        status = read_answer(s, 30)
        s.close()
        print(f"chunked 100 x 1 MiB: status {status}, {sent} MiB taken before the answer, "
              f"memory {before:.0f} -> peak {srv.peak_mib():.0f} MiB, server alive {srv.alive()}")


def bench_no_length(binary):
    with Server(binary) as srv:
        s = connect(srv.port, 60)
        start = time.time()
        s.sendall(b"POST /lumora/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        status = read_answer(s, 60)
        print(f"nolen   POST without length: status {status} after {time.time() - start:.2f} s")
        s.close()


def bench_starve(binary):
    srv = Server(binary)
    stop = threading.Event()
    slow = []
    try:
        for _ in range(64):
            s = connect(srv.port)
            slow.append(s)

        def trickle():
            header = b"GET /lumora/v1/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 4000
            for i in range(len(header)):
                if stop.wait(1.0 if i else 0):
                    return
                for s in slow:
                    try:
                        s.send(header[i:i + 1])
                    except OSError:
                        pass

        threading.Thread(target=trickle, daemon=True).start()
        idle = []
        for _ in range(500):
            try:
                s = connect(srv.port, 5)
                s.sendall(b"GET /lumora/v1/nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                idle.append(s)
            except OSError:
                pass
        # Read the answers without closing: the connections stay open and idle.
        idle_answered = 0
        for s in idle:
            s.setblocking(False)
        deadline = time.time() + 20
        pending = set(idle)
        buffers = {}
        while pending and time.time() < deadline:
            readable, _, _ = select.select(list(pending), [], [], 0.5)
            for s in readable:
                try:
                    chunk = s.recv(65536)
                except OSError:
                    chunk = b""
                buffers[s] = buffers.get(s, b"") + chunk
                if not chunk or b"\r\n\r\n" in buffers[s]:
                    pending.discard(s)
                    idle_answered += 1 if buffers[s].startswith(b"HTTP/1.1 404") else 0
        time.sleep(1)
        token = None
        answered, slowest = 0, 0.0
        for i in range(6):
            start = time.time()
            try:
                if token is None:
                    s = connect(srv.port)
                    body = json.dumps({"login": "demo", "password": PASSWORD}).encode()
                    s.sendall(b"POST /lumora/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              b"Content-Type: application/json\r\nContent-Length: " + str(len(body)).encode() +
                              b"\r\n\r\n" + body)
                    s.settimeout(20)
                    data = b""
                    while True:
                        chunk = s.recv(65536)
                        if not chunk:
                            break
                        data += chunk
                    s.close()
                    status = int(data.split(b" ")[1]) if data.startswith(b"HTTP/1.1 ") else 0
                    if status == 200:
                        token = json.loads(data.split(b"\r\n\r\n", 1)[1])["data"]["token"]
                else:
                    status = request(srv.port, "GET", "auth/me", token=token, timeout=20)
            except OSError:
                status = 0
            took = time.time() - start
            if status == 200:
                answered += 1
                slowest = max(slowest, took)
        print(f"starve  64 slow headers + {len(idle)} idle keep-alive ({idle_answered} answered): normal client "
              f"{answered}/6 answered, slowest {slowest:.2f} s")
        for s in idle:
            s.close()
    finally:
        stop.set()
        for s in slow:
            s.close()
        srv.stop()


def burst(port, count, timeout):
    """Opens `count` connections at once, then sends a GET on each: (answered with 404, reset or refused)."""
    socks, answered, failed = [], 0, 0
    for _ in range(count):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        socks.append(s)
    for s in socks:
        try:
            s.setblocking(True)
            s.settimeout(timeout)
            s.sendall(b"GET /lumora/v1/nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            answered += 1 if read_answer(s, timeout) == 404 else 0
        except OSError:
            failed += 1
        s.close()
    return answered, failed


def bench_connects(binary):
    with Server(binary) as srv:
        start = time.time()
        answered, failed = burst(srv.port, 200, 20)
        print(f"connect 200 simultaneous: {answered} answered, {failed} reset or refused, "
              f"all done after {time.time() - start:.2f} s")


def bench_headers(binary):
    with Server(binary) as srv:
        time.sleep(1.5)
        before, peak_before = srv.rss_mib(), srv.peak_mib()
        payload = b"GET /lumora/v1/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\n" + b"".join(
            b"X-Kopya-%d: deger\r\n" % i for i in range(1000000)) + b"\r\n"
        statuses, took = [], []
        lock = threading.Lock()

        def one():
            start = time.time()
            s = connect(srv.port, 60)
            try:
                s.sendall(payload)
            except OSError:
                pass
            status = read_answer(s, 60)
            s.close()
            with lock:
                statuses.append(status)
                took.append(time.time() - start)

        threads = [threading.Thread(target=one) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        peak = srv.peak_mib()
        time.sleep(3)
        print(f"headers 8 x 1 000 000 headers ({len(payload) / 1e6:.1f} MB each): statuses {sorted(statuses)}, "
              f"slowest {max(took):.2f} s, memory {before:.0f} MiB (peak so far {peak_before:.0f}) -> peak {peak:.0f} "
              f"-> {srv.rss_mib():.0f} MiB 3 s later")


def bench_slow_head(binary):
    srv = Server(binary, ["--header-timeout", "10"])
    slow = []
    try:
        for _ in range(1100):
            try:
                slow.append(connect(srv.port, 5))
            except OSError:
                break
        start = time.time()
        header = b"GET /lumora/v1/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 4000
        cut_at, statuses, slowest, i = {}, {}, 0.0, 0
        while len(cut_at) < len(slow) and time.time() - start < 40:
            for s in slow:
                if s in cut_at:
                    continue
                try:
                    s.send(header[i:i + 1])
                except OSError:
                    cut_at[s] = time.time() - start
            poller = select.poll()
            by_fd = {}
            for s in slow:
                if s not in cut_at:
                    poller.register(s, select.POLLIN)
                    by_fd[s.fileno()] = s
            for fd, _ in poller.poll(0):
                s = by_fd[fd]
                data = b""
                try:
                    data = s.recv(65536)
                except OSError:
                    pass
                cut_at[s] = time.time() - start
                status = int(data.split(b" ")[1]) if data.startswith(b"HTTP/1.1 ") else 0
                statuses[status] = statuses.get(status, 0) + 1
            t0 = time.time()
            status = request(srv.port, "GET", "nowhere", timeout=20)
            slowest = max(slowest, time.time() - t0) if status == 404 else 99.0
            i += 1
            time.sleep(max(0.0, 1.0 - (time.time() - t0)))
        times = sorted(cut_at.values()) or [0.0]
        print(f"slowhead {len(slow)} heads at a byte a second: {len(cut_at)} cut after {times[0]:.1f}-{times[-1]:.1f} s, "
              f"answers {dict(sorted(statuses.items()))}; normal client slowest {slowest:.2f} s")
    finally:
        for s in slow:
            s.close()
        srv.stop()


def bench_rounds(binary):
    with Server(binary) as srv:
        counts = [burst(srv.port, 1000, 30)[0] for _ in range(3)]
        print(f"rounds  3 x 1000 simultaneous GETs: answered {counts}")


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))
    binaries = sys.argv[1:] or [os.environ.get("LUMORA_SERVER", "build/server/lumora-server")]
    only = os.environ.get("ONLY", "")
    for binary in binaries:
        print(f"== {binary}")
        sys.stdout.flush()
        for bench in (bench_logins, bench_chunked, bench_no_length, bench_starve, bench_connects, bench_headers,
                      bench_slow_head, bench_rounds):
            if only and only not in bench.__name__:
                continue
            bench(binary)
            sys.stdout.flush()


if __name__ == "__main__":
    main()
