#!/usr/bin/env python3
"""Hostile HTTP clients against a running agent's metrics port (bench/agent_doors.sh runs it).

Phases, each reported as one line of figures:
  body     GET with Content-Length 1.5 GB, the body sent as fast as the agent takes it
  headers  header lines of 8 KB without end (up to 100,000 of them)
  doors    IDLE connections that send nothing and SLOW slowloris connections that send a byte
           of a never-ending header every second, both reopened as soon as the agent closes
           them, for SECONDS; meanwhile a scrape every second, timed
  parallel PARALLEL scrapes at once, a few rounds
  sigterm  SIGTERM while the idle and slow connections of "doors" are still open: time to exit
The agent's resident memory is sampled from /proc/PID/status all along.
"""
import argparse
import os
import selectors
import signal
import socket
import statistics
import threading
import time


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Sampler(threading.Thread):
    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak = rss_kib(pid)
        self.stop = False

    def run(self):
        while not self.stop:
            try:
                self.peak = max(self.peak, rss_kib(self.pid))
            except OSError:
                return
            time.sleep(0.05)

    def reset(self):
        self.peak = rss_kib(self.pid)


def scrape(port, timeout=10.0):
    """Seconds for one GET /metrics with a fresh connection; None on failure."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            s.sendall(b"GET /metrics HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n")
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        if not data.startswith(b"HTTP/1.1 200"):
            return None
    except OSError:
        return None
    return time.monotonic() - start


def push(port, head, chunk, most, seconds):
    """Sends `head`, then `chunk` again and again until `most` bytes, the time, or the agent
    closes; returns the bytes sent and what the agent answered meanwhile."""
    sent = 0
    status = b""
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=seconds) as s:
        s.sendall(head)
        s.setblocking(False)
        while time.monotonic() - start < seconds and sent < most:
            try:
                sent += s.send(chunk)
            except BlockingIOError:
                time.sleep(0.001)
            except OSError:
                break
            try:
                status += s.recv(4096)
            except (BlockingIOError, OSError):
                pass
    return sent, status


def phase_body(port, sampler, seconds=5):
    sampler.reset()
    before = sampler.peak
    sent, status = push(port, b"GET /metrics HTTP/1.1\r\nHost: bench\r\nContent-Length: 1500000000\r\n\r\n",
                        b"x" * 65536, 1_500_000_000, seconds)
    print(f"body: answer {status[:12].decode(errors='replace')!r}, {sent / 1e6:.1f} MB "
          f"of 1,500 MB sent (socket buffers included) before the agent closed; RSS {before / 1024:.1f} -> peak "
          f"{sampler.peak / 1024:.1f} MB")


def phase_headers(port, sampler, seconds=5):
    sampler.reset()
    before = sampler.peak
    line = b"X-Filler: " + b"y" * 8000 + b"\r\n"
    sent, status = push(port, b"GET /metrics HTTP/1.1\r\n", line, 100_000 * len(line), seconds)
    print(f"headers: answer {status[:12].decode(errors='replace')!r}, {sent / 1e6:.1f} MB "
          f"of 801 MB of header lines sent (socket buffers included); RSS {before / 1024:.1f} -> peak "
          f"{sampler.peak / 1024:.1f} MB")


class Doors:
    """Keeps `idle` silent and `slow` trickling connections open, reopening closed ones."""

    def __init__(self, port, idle, slow):
        self.port = port
        self.selector = selectors.DefaultSelector()
        self.want = {"idle": idle, "slow": slow}
        self.open = {"idle": 0, "slow": 0}
        self.reopened = 0
        self.stop = False

    def connect(self, kind):
        s = socket.socket()
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            return
        if kind == "slow":
            try:
                s.send(b"GET /metrics HTTP/1.1\r\nHost: bench\r\n")
            except OSError:
                pass
        self.selector.register(s, selectors.EVENT_READ, kind)
        self.open[kind] += 1

    def run(self):
        last_trickle = 0.0
        while not self.stop:
            for kind, count in self.want.items():
                while self.open[kind] < count:
                    self.connect(kind)
            for key, _ in self.selector.select(timeout=0.1):
                try:
                    data = key.fileobj.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    self.selector.unregister(key.fileobj)
                    key.fileobj.close()
                    self.open[key.data] -= 1
                    self.reopened += 1
            now = time.monotonic()
            if now - last_trickle >= 1.0:
                last_trickle = now
                for key in list(self.selector.get_map().values()):
                    if key.data == "slow":
                        try:
                            key.fileobj.send(b"X")
                        except OSError:
                            pass
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()


def phase_doors(port, sampler, idle, slow, seconds):
    sampler.reset()
    before = sampler.peak
    doors = Doors(port, idle, slow)
    thread = threading.Thread(target=doors.run, daemon=True)
    thread.start()
    time.sleep(2)
    times = []
    failures = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        took = scrape(port)
        if took is None:
            failures += 1
        else:
            times.append(took)
        time.sleep(max(0.0, 1.0 - (took or 0)))
    held = dict(doors.open)
    print(f"doors: {idle} idle + {slow} slowloris (open at the end: {held['idle']} + "
          f"{held['slow']}, reopened {doors.reopened} times), {len(times) + failures} scrapes: "
          f"{failures} failed, median {statistics.median(times) * 1000:.0f} ms, max "
          f"{max(times) * 1000:.0f} ms; RSS {before / 1024:.1f} -> peak {sampler.peak / 1024:.1f} "
          f"MB (+{(sampler.peak - before) / 1024:.1f} MB)" if times else
          f"doors: every one of {failures} scrapes failed")
    return doors, thread


def ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def phase_sigterm(pid, doors, thread):
    start = time.monotonic()
    os.kill(pid, signal.SIGTERM)
    while not ended(pid) and time.monotonic() - start < 60:
        time.sleep(0.005)
    took = time.monotonic() - start
    open_now = dict(doors.open)
    doors.stop = True
    thread.join()
    print(f"sigterm: with {open_now['idle']} idle + {open_now['slow']} slowloris open, the agent "
          f"ended {took * 1000:.0f} ms after SIGTERM" + ("" if ended(pid) else " (NOT ENDED)"))


def phase_parallel(port, sampler, parallel, rounds=3):
    sampler.reset()
    before = sampler.peak
    worst = 0.0
    failures = 0
    for _ in range(rounds):
        results = []
        threads = [threading.Thread(target=lambda: results.append(scrape(port, 30)))
                   for _ in range(parallel)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        failures += sum(1 for r in results if r is None)
        worst = max([worst] + [r for r in results if r is not None])
    print(f"parallel: {rounds} x {parallel} scrapes at once: {failures} failed, slowest "
          f"{worst * 1000:.0f} ms; RSS {before / 1024:.1f} -> peak {sampler.peak / 1024:.1f} MB")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--idle", type=int, default=3000)
    parser.add_argument("--slow", type=int, default=500)
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--parallel", type=int, default=256)
    args = parser.parse_args()
    sampler = Sampler(args.pid)
    sampler.start()
    start_rss = rss_kib(args.pid)
    print(f"start: RSS {start_rss / 1024:.1f} MB")
    phase_body(args.port, sampler)
    phase_headers(args.port, sampler)
    phase_parallel(args.port, sampler, args.parallel)
    doors, thread = phase_doors(args.port, sampler, args.idle, args.slow, args.seconds)
    sampler.stop = True
    phase_sigterm(args.pid, doors, thread)


if __name__ == "__main__":
    main()
