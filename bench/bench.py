#!/usr/bin/python3
"""Benchmarks of the door; each prints figures, none asserts a time.

  bench/bench.py idle [seconds]       CPU time of a LOCAL door waiting at the menu
  bench/bench.py bigline [megabytes]  time to show a single-line news file of that size, LOCAL
"""

import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
DOOR = os.environ.get("NEWSDAWN_DOOR", os.path.join(ROOT, "build", "bin", "newsdawn"))


def cpu_ns(pid):
    """CPU time used so far (user and system), in nanoseconds."""
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0])


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class ConsoleSession:
    """The door LOCAL on a pseudo-terminal that stands in for the sysop's terminal; its output is
    drained continuously (a terminal that stops reading would hold the door up)."""

    def __init__(self, folder, width=80, height=25):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            os.environ["TERM"] = "xterm-256color"
            os.environ["LINES"], os.environ["COLUMNS"] = str(height), str(width)
            os.execv(DOOR, [DOOR, "LOCAL"])
        self.seen = b""

    def drain(self, timeout=0.0):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if ready:
            try:
                data = os.read(self.fd, 1 << 20)
            except OSError:
                return False
            self.seen = (self.seen + data)[-65536:]
        return True

    def wait_for(self, text, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.seen:
                return True
            self.drain(0.05)
        raise RuntimeError("timed out waiting for %r" % text)

    def send(self, data):
        self.seen = b""
        os.write(self.fd, data)

    def end(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            self.drain(0.05)
            done, _ = os.waitpid(self.pid, os.WNOHANG)
            if done:
                break
        os.close(self.fd)


def news_folder():
    folder = tempfile.mkdtemp(prefix="newsdawn-bench-")
    for name in os.listdir(os.path.join(ROOT, "news")):
        shutil.copy(os.path.join(ROOT, "news", name), folder)
    return folder


def idle(seconds=60.0):
    folder = news_folder()
    door = ConsoleSession(folder)
    door.wait_for(b"continue")
    door.send(b"\r")
    door.wait_for(b"Choice")
    time.sleep(0.5)
    start = cpu_ns(door.pid)
    end_at = time.monotonic() + seconds
    while time.monotonic() < end_at:
        door.drain(0.5)
    used = cpu_ns(door.pid) - start
    door.end()
    print("idle: door waiting at the menu for %.0f s used %.3f ms of CPU (%.3f ms per minute)"
          % (seconds, used / 1e6, used / 1e6 * 60.0 / seconds))


def bigline(megabytes=64):
    folder = news_folder()
    with open(os.path.join(folder, "headline.nws"), "wb") as f:
        chunk = (b"The quick brown fox jumps over the lazy dog. " * 23302)[:1 << 20]
        for _ in range(megabytes):
            f.write(chunk)
    door = ConsoleSession(folder)
    door.wait_for(b"continue")
    door.send(b"\r")
    door.wait_for(b"Choice")
    door.send(b"1\r")
    started = time.monotonic()
    door.wait_for(b"Any Key", timeout=600)
    elapsed = time.monotonic() - started
    rss = peak_rss_kb(door.pid)
    door.end()
    print("bigline: a %d MB news line shown LOCAL in %.3f s; peak resident size %.1f MB"
          % (megabytes, elapsed, rss / 1024.0))


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "all"
    arg = float(sys.argv[2]) if len(sys.argv) > 2 else None
    if what in ("idle", "all"):
        idle(arg or 60.0)
    if what in ("bigline", "all"):
        bigline(int(arg or 64))
