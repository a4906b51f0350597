#!/usr/bin/python3
"""Benchmarks of the door; each prints figures, none asserts a time.

  bench/bench.py idle [seconds]         CPU time of a LOCAL door waiting at the menu
  bench/bench.py idle100 [seconds]      CPU time of 100 remote doors waiting at the menu at once
  bench/bench.py startup [pairs]        exec to the title page's first byte on the caller's line,
                                        each paired with an exec of /bin/true: the median of the
                                        per-pair ratios and their spread, without and with a console
  bench/bench.py throughput [megabytes [pairs]]
                                        a many-line news file shown to a caller in mono on a
                                        pseudo-terminal, in alternating pairs with the bare pager on
                                        the same kind of line; cat's rate; peak resident size
  bench/bench.py crowd [callers [rounds]]
                                        that many remote doors at once (200), each showing a 1 MB
                                        many-line news file to its own caller in mono answering every
                                        prompt at once, then as many bare pagers at once, in turns:
                                        pages per second over all and CPU per page of each side (the
                                        pagers' time includes starting them, the doors wait at their
                                        menus: with the processors busy, CPU per page is the figure)
  bench/bench.py remoteline [megabytes] a single-line news file shown to a caller; peak resident size
  bench/bench.py bigline [megabytes]    a single-line news file shown LOCAL; peak resident size
  bench/bench.py idlesocket [seconds]   CPU time of one and of 100 doors waiting at the menu, each
                                        handed a TCP caller on 127.0.0.1 by DOOR32.SYS
  bench/bench.py socketthroughput [megabytes [pairs]]
                                        the many-line news file to a socket caller answering every
                                        prompt, in alternating pairs with the bare pager on the same
                                        kind of socket: unpinned, then with both ends on one
                                        processor (taskset; NEWSDAWN_BENCH_CPU chooses which)
  bench/bench.py charset [megabytes]    charset = auto on a terminal that answers at once: what the
                                        question adds before the title page; charset = utf-8 against
                                        cp437 on the throughput file, and on one of box drawing
  bench/bench.py stories [megabytes]    viewer = stories on a category of 6,000 stories (64 MB): the menu,
                                        the choice to the list, a story opened, a page on, a page back, back
                                        into the story before, the menu again, each from the key to its
                                        prompt (median of 9)
  bench/bench.py keys                   one read of 4096 bytes of mixed keys worked through by the
                                        door's line input (bench/TypedKeysBench.cpp)
  bench/bench.py feeds                  the feed tool's benchmarks (bench/feeds_bench.py)
  bench/bench.py worstcases [megabytes] the feed tool's text steps on texts built to be their worst
                                        case, each next to a plain feed of the same size
  bench/bench.py statefile [feeds]      the feed tool's peak size on 500 feeds whose state it reads
                                        and writes (about 25 MB)
  bench/bench.py article [VERB] [-v]   article extraction's quality and speed (bench/article_bench.py; its verbs quality, speed, worst, pins)
  bench/bench.py hostile [megabytes]    feeds and pages crafted to make the parsers' time grow with the
                                        square of their size, each next to a plain one of the same size
                                        (bench/hostile_bench.py; default 1, 2, 4 and 8 MB)
  bench/bench.py all                    every one of them with its default size

This machine's idle processors halt and other work comes and goes, so the paired benchmarks (see
bench/pairs.py) report the median of per-pair ratios with their quartiles and range, and the CPU
per page of each side, user and system.

The throughput figures use two helpers built from bench/*.cpp on first use (into
NEWSDAWN_BENCH_TOOLS, else a folder under /tmp): fast_caller, a caller that answers every prompt
the moment it arrives, and bare_pager, the page protocol with no other work.
"""

import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pairs import (Run, alternate, bench_cpu, cpu_between, cpu_ns, cpu_per, pinned, process_cpu, ratios, run_command,
                   spread, waited)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
DOOR = os.environ.get("NEWSDAWN_DOOR", os.path.join(ROOT, "build", "bin", "newsdawn"))
KEYS_BENCH = os.environ.get("NEWSDAWN_KEYS_BENCH", os.path.join(ROOT, "build", "bin", "newsdawn-keys-bench"))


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
            # A console whose door has ended reads as ready at once, for ever: no use waiting on it.
            if not self.drain(0.05):
                raise RuntimeError("the console ended before %r" % text)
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
    shutil.rmtree(folder, ignore_errors=True)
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
    shutil.rmtree(folder, ignore_errors=True)
    print("bigline: a %d MB news line shown LOCAL in %.3f s; peak resident size %.1f MB"
          % (megabytes, elapsed, rss / 1024.0))


# ---------------------------------------------------------------------------------------------
# Remote callers: the door started as a BBS starts it, its COM1 a pseudo-terminal whose other end
# is the caller here.

PAGE_PROMPT = b"<Any Key> to Continue -- (Q)uit to Main Menu"
TITLE_PROMPT = b"] to continue..."
MENU_PROMPT = b"Your Choice => "
CLEAR = b"\x1b[2J\x1b[H"
MB = 1 << 20


def pty_pair(width=80, height=25):
    master, slave = pty.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
    return master, slave


def remote_folder(graphics="GR", news=None, charset=None):
    """A door folder for a GAP board: configuration, board type, DOOR.SYS, the sample news; news
    maps file names to a function writing that file's content into an open binary file; charset, when
    given, is the door's setting in newsdawn.ini."""
    folder = news_folder()
    if charset is not None:
        with open(os.path.join(folder, "newsdawn.ini"), "wb") as f:
            f.write(b"[door]\r\ncharset = %s\r\n" % charset.encode())
    with open(os.path.join(folder, "newsdawn.cfg"), "wb") as f:
        f.write(b"Bench BBS\r\n%s\r\n" % os.path.join(folder, "door.sys").encode())
    with open(os.path.join(folder, "board.txt"), "wb") as f:
        f.write(b"GAP\r\n")
    lines = [b""] * 20
    lines[0], lines[9], lines[18], lines[19] = b"COM1:", b"BENCH CALLER", b"60", graphics.encode()
    with open(os.path.join(folder, "door.sys"), "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))
    for name, writer in (news or {}).items():
        with open(os.path.join(folder, name), "wb") as f:
            writer(f)
    return folder


class Caller:
    """The caller's end of a door's COM1. The slave stays open here too, so the master never reads as
    hung up before the door has opened its end."""

    def __init__(self, folder):
        self.master, self.slave = pty_pair()
        os.symlink(os.ttyname(self.slave), os.path.join(folder, "COM1"))
        self.seen = b""

    def read(self, timeout):
        """What arrives within timeout: b"" if nothing did, None once the line has ended."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return b""
        try:
            data = os.read(self.master, 1 << 16)
        except OSError:
            return None
        if not data:
            return None
        self.seen = (self.seen + data)[-65536:]
        return data

    def wait_for(self, text, timeout=60.0):
        deadline = time.monotonic() + timeout
        while text not in self.seen:
            if time.monotonic() > deadline:
                raise RuntimeError("timed out waiting for %r" % text)
            # An ended line reads as ready at once, for ever: no use waiting on it.
            if self.read(0.05) is None:
                raise RuntimeError("the line ended before %r" % text)
        self.seen = self.seen[self.seen.find(text) + len(text):]

    def send(self, data):
        os.write(self.master, data)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


class RemoteDoor:
    """The door started by a BBS for a remote caller, with or without a console (the sysop's screen,
    here a pseudo-terminal whose output is drained)."""

    def __init__(self, folder, console=True):
        self.folder = folder
        self.caller = Caller(folder)
        self.console = None
        argument = os.path.join(folder, "newsdawn.cfg").upper()
        env = dict(os.environ, TERM="xterm-256color")
        if console:
            self.console, console_slave = pty_pair()
            streams = dict(stdin=console_slave, stdout=console_slave, stderr=console_slave)
        else:
            streams = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started = time.monotonic()
        self.process = subprocess.Popen([DOOR, argument], cwd=folder, env=env, start_new_session=True,
                                        **streams)
        if console:
            os.close(console_slave)
        self.pid = self.process.pid

    def drain_console(self):
        while self.console is not None and select.select([self.console], [], [], 0)[0]:
            try:
                if not os.read(self.console, 1 << 16):
                    return
            except OSError:
                return

    def to_menu(self):
        self.caller.wait_for(TITLE_PROMPT)
        self.drain_console()
        self.caller.send(b"\r")
        self.caller.wait_for(MENU_PROMPT)
        self.drain_console()

    def end(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 5
        while self.process.poll() is None and time.monotonic() < deadline:
            self.drain_console()
            self.caller.read(0.01)
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.caller.close()
        if self.console is not None:
            os.close(self.console)
        shutil.rmtree(self.folder, ignore_errors=True)


def idle_doors(make_door, doors, seconds, wait=lambda started, seconds: time.sleep(seconds)):
    """Starts the doors, takes each to the menu and leaves them there for seconds while wait(started,
    seconds) runs. How many still run afterwards, and the CPU each used in milliseconds per minute."""
    started = []
    try:
        for _ in range(doors):
            door = make_door()
            started.append(door)
            door.to_menu()
        time.sleep(0.5)
        before = {door.pid: cpu_ns(door.pid) for door in started}
        wait(started, seconds)
        used = [cpu_ns(door.pid) - before[door.pid] for door in started]
        alive = sum(1 for door in started if door.process.poll() is None)
    finally:
        for door in started:
            door.end()
    return alive, [u / 1e6 * 60.0 / seconds for u in used]


def read_consoles_and_callers(started, seconds):
    """Takes whatever the doors draw on their consoles or send their callers, so that none of them
    waits for room to write."""
    end_at = time.monotonic() + seconds
    while time.monotonic() < end_at:
        fds = [d.console for d in started] + [d.caller.master for d in started]
        ready, _, _ = select.select(fds, [], [], 0.5)
        for fd in ready:
            try:
                os.read(fd, 1 << 16)
            except OSError:
                pass


def idle100(seconds=60.0, doors=100):
    alive, per_minute = idle_doors(lambda: RemoteDoor(remote_folder()), doors, seconds, read_consoles_and_callers)
    print("idle100: %d remote doors (each with a console) waiting at the menu for %.0f s, %d still running: "
          "%.3f ms of CPU per door per minute on average, %.3f ms at most (goal: under 10 ms)"
          % (doors, seconds, alive, statistics.mean(per_minute), max(per_minute)))


CURSOR_REQUEST = b"\x1b[6n"


def title_page_delay(console, charset=None, answer=None):
    """Seconds from starting the door to the first byte of its title page on the caller's line: the
    line begins with the status area's clear and line end, then the title page's own clear. With an
    answer, the caller sends it the moment the door asks for the cursor position."""
    door = RemoteDoor(remote_folder(graphics="GR", charset=charset), console=console)
    try:
        received = b""
        while True:
            data = door.caller.read(10.0)
            if not data:
                raise RuntimeError("no title page")
            if answer and CURSOR_REQUEST in received[-8:] + data:
                door.caller.send(answer)
                answer = None
            received += data
            first = received.find(CLEAR)
            if first >= 0 and received.find(CLEAR, first + 1) >= 0:
                if answer:
                    raise RuntimeError("the door did not ask for the cursor position")
                return time.monotonic() - door.started
    finally:
        door.end()


def true_delay():
    started = time.monotonic()
    subprocess.Popen(["/bin/true"]).wait()
    return time.monotonic() - started


def startup(rounds=25):
    """Each door start is paired with an exec of /bin/true just before it, the two started the same
    way from here: the ratio of each pair, then their median and spread."""
    quiet, console, true_quiet, true_console = [], [], [], []
    for _ in range(rounds):
        true_quiet.append(true_delay())
        quiet.append(title_page_delay(console=False))
        true_console.append(true_delay())
        console.append(title_page_delay(console=True))
    ms = lambda values: statistics.median(values) * 1000.0
    print("startup: %d pairs, exec to the title page's first byte on the caller's line against exec of "
          "/bin/true to its end: without a console %.2f ms against %.2f ms, ratio %s (goal: at most 2); with a "
          "console %.2f ms against %.2f ms, ratio %s (goal: at most 2.5)"
          % (rounds, ms(quiet), ms(true_quiet), spread(ratios(quiet, true_quiet)), ms(console), ms(true_console),
             spread(ratios(console, true_console))))


def many_lines(megabytes):
    def writer(f):
        # 64-byte lines: 62 characters and CR LF; a line number keeps them apart.
        block = b"".join(b"%08d the news of the day, line after line after line, again.\r\n" % i
                         for i in range(16384))
        for _ in range(megabytes):
            f.write(block)
    return writer


def one_line(megabytes):
    def writer(f):
        chunk = (b"The quick brown fox jumps over the lazy dog. " * 23302)[:MB]
        for _ in range(megabytes):
            f.write(chunk)
    return writer


def tool(name):
    """A helper program of bench/ (name.cpp), built once into NEWSDAWN_BENCH_TOOLS."""
    folder = os.environ.get("NEWSDAWN_BENCH_TOOLS") or os.path.join(tempfile.gettempdir(), "newsdawn-bench-tools")
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(ROOT, "bench", name + ".cpp")
    binary = os.path.join(folder, name)
    if not os.path.exists(binary) or os.path.getmtime(binary) < os.path.getmtime(source):
        subprocess.run(["c++", "-std=c++20", "-O2", "-Wall", "-Wextra", "-Wpedantic", "-Wshadow", "-Wconversion",
                        "-o", binary, source], check=True)
    return binary


def fast_caller(master, *options, cpu=None):
    """Starts the fast caller on the master side of a line (on processor cpu, when given); finish()
    waits for it and gives (bytes received, seconds, prompts answered)."""
    process = subprocess.Popen(pinned([tool("fast_caller"), str(master), *options], cpu), pass_fds=(master,),
                               stdout=subprocess.PIPE, text=True)

    def finish():
        out, _ = process.communicate(timeout=900)
        if process.returncode != 0:
            raise RuntimeError("the fast caller failed")
        got, seconds, answered = out.split()
        return int(got), float(seconds), int(answered)
    return finish


def cat_rate(path, size):
    master, slave = pty_pair()
    tty.setraw(slave)  # as the door sets its line: raw, 8-bit, no output processing
    finish = fast_caller(master, "--until-bytes", str(size))
    subprocess.run(["cat", path], stdout=slave, check=True)
    _, seconds, _ = finish()
    os.close(master)
    os.close(slave)
    return size / seconds / MB, seconds


def pager_run(command, finish, size, pages, **kwargs):
    """The bare pager's run with a fast caller already started on its line: its Run, after the same
    check as the door's."""
    process = subprocess.Popen(command, **kwargs)
    status, user, system, _ = waited(process)
    got, seconds, answered = finish()
    if status != 0:
        raise RuntimeError("the bare pager failed")
    check_shown(size, pages, got, answered)
    return Run(seconds, user, system)


def pager_rate(path, size, pages):
    master, slave = pty_pair()
    finish = fast_caller(master, "--until-text", MENU_PROMPT.decode())
    run = pager_run([tool("bare_pager"), path, os.ttyname(slave)], finish, size, pages)
    os.close(master)
    os.close(slave)
    return run


def pages_of(path):
    """The page prompts a mono caller answers for a news file: one after every 21 lines, one at the end.
    The benchmark files end their lines with CR LF and hold no lone LF or Ctrl-Z."""
    with open(path, "rb") as f:
        data = f.read()
    lines = data.count(b"\r") + (0 if not data or data.endswith((b"\r", b"\r\n")) else 1)
    return lines // 21 + 1


def check_shown(size, pages, got, answered):
    """A door that skipped lines, pages or prompts would look faster than it is: every line's text and
    line end (the file's own size in mono) and every prompt must have reached the caller."""
    least = size + pages * len(PAGE_PROMPT)
    if answered != pages or got < least:
        raise RuntimeError("the caller got %d bytes and answered %d prompts; a file of %d bytes needs at least "
                           "%d bytes and exactly %d prompts" % (got, answered, size, least, pages))


def show_remote(writer, megabytes, graphics="NG", charset=None):
    """Shows headline.nws to a caller in mono, every prompt answered at once; returns the file's size,
    the time until the menu is back and the peak resident sizes (kB) at the menu and after the file.
    Fails when the caller did not get the whole file with every prompt. The door's CPU time for the
    file (seconds) is left in show_remote.cpu, and as user and system time in show_remote.run."""
    folder = remote_folder(graphics=graphics, news={"headline.nws": writer(megabytes)}, charset=charset)
    size = os.path.getsize(os.path.join(folder, "headline.nws"))
    pages = pages_of(os.path.join(folder, "headline.nws"))
    door = RemoteDoor(folder, console=False)
    try:
        door.to_menu()
        at_menu = peak_rss_kb(door.pid)
        # The choice now, its Enter from the fast caller: the file's output is timed from the Enter on.
        door.caller.send(b"1")
        door.caller.wait_for(b"1")
        before = process_cpu(door.pid)
        got, seconds, answered = fast_caller(door.caller.master, "--send", "\r", "--until-text",
                                             MENU_PROMPT.decode())()
        after = process_cpu(door.pid)
        show_remote.cpu = after[0] - before[0]
        show_remote.run = Run(seconds, *cpu_between(before, after))
        peak = peak_rss_kb(door.pid)  # the high-water mark: the largest it has been
    finally:
        door.end()
    check_shown(size, pages, got, answered)
    return size, seconds, at_menu, peak


def against_pager(name, megabytes, size, pages, door_runs, pager_runs, goal):
    """The figures of alternating door and bare pager runs: rates, the per-pair ratio's median and
    spread, CPU per page of each."""
    rate = lambda runs: size / statistics.median(r.seconds for r in runs) / MB
    door_cpu, pager_cpu = cpu_per(door_runs, pages), cpu_per(pager_runs, pages)
    print("%s: a %d MB news file of 64-byte lines (%d pages) to a caller in mono answering every prompt at once, "
          "%d alternating pairs: the door %.1f MB/s, the bare pager %.1f MB/s (medians); door/pager per pair %s "
          "(goal: at least %.2f); CPU per page, user + system: door %.1f + %.1f us, pager %.1f + %.1f us"
          % (name, megabytes, pages, len(door_runs), rate(door_runs), rate(pager_runs),
             spread(ratios([p.seconds for p in pager_runs], [d.seconds for d in door_runs])), goal,
             door_cpu[0], door_cpu[1], pager_cpu[0], pager_cpu[1]))


def throughput(megabytes=16, rounds=12):
    """The door against the bare pager on a pseudo-terminal, in alternating pairs; cat's rate (median of
    three) shows what the line carries with no page prompts at all."""
    folder = tempfile.mkdtemp(prefix="newsdawn-bench-")
    path = os.path.join(folder, "news.nws")
    with open(path, "wb") as f:
        many_lines(megabytes)(f)
    size, pages = os.path.getsize(path), pages_of(path)
    cat = statistics.median(cat_rate(path, size)[0] for _ in range(3))
    peak = at_menu = 0

    def door():
        nonlocal peak, at_menu
        _, _, at_menu, peak = show_remote(many_lines, megabytes)
        return show_remote.run
    door_runs, pager_runs = alternate(door, lambda: pager_rate(path, size, pages), rounds)
    shutil.rmtree(folder, ignore_errors=True)
    against_pager("throughput", megabytes, size, pages, door_runs, pager_runs, 0.97)
    print("throughput: cat of the same file through the same kind of line: %.1f MB/s (median of 3)" % cat)
    print("memory: peak resident size %.1f MB at the menu, %.1f MB after showing that file"
          % (at_menu / 1024.0, peak / 1024.0))


def crowd_of_doors(callers, megabytes, path):
    """callers doors at once, each on its own pseudo-terminal, each taken to the menu first: (seconds from
    the first answer to the last menu, user and system CPU of all doors for the files)."""
    with open(path, "rb") as f:
        news = f.read()
    doors = []
    try:
        for _ in range(callers):
            door = RemoteDoor(remote_folder(graphics="NG", news={"headline.nws": lambda f: f.write(news)}),
                              console=False)
            doors.append(door)
            door.to_menu()
        for door in doors:
            door.caller.send(b"1")
            door.caller.wait_for(b"1")
        before = [process_cpu(door.pid) for door in doors]
        started = time.monotonic()
        finishes = [fast_caller(door.caller.master, "--send", "\r", "--until-text", MENU_PROMPT.decode())
                    for door in doors]
        results = [finish() for finish in finishes]
        seconds = time.monotonic() - started
        used = [cpu_between(b, process_cpu(door.pid)) for b, door in zip(before, doors)]
    finally:
        for door in doors:
            door.end()
    size, pages = os.path.getsize(path), pages_of(path)
    for got, _, answered in results:
        check_shown(size, pages, got, answered)
    return Run(seconds, sum(u[0] for u in used), sum(u[1] for u in used))


def crowd_of_pagers(callers, path):
    """The same with the bare pager: every pager and its caller started at once."""
    lines, runs = [], []
    try:
        started = time.monotonic()
        for _ in range(callers):
            master, slave = pty_pair()
            lines.append((master, slave))
            finish = fast_caller(master, "--until-text", MENU_PROMPT.decode())
            runs.append((subprocess.Popen([tool("bare_pager"), path, os.ttyname(slave)]), finish))
        used = []
        size, pages = os.path.getsize(path), pages_of(path)
        for process, finish in runs:
            status, user, system, _ = waited(process)
            got, _, answered = finish()
            if status != 0:
                raise RuntimeError("a bare pager failed")
            check_shown(size, pages, got, answered)
            used.append((user, system))
        seconds = time.monotonic() - started
    finally:
        for master, slave in lines:
            os.close(master)
            os.close(slave)
    return Run(seconds, sum(u[0] for u in used), sum(u[1] for u in used))


def crowd(callers=200, rounds=3, megabytes=1):
    """Many callers paging at once, where the CPU each page costs is what limits the rate: the doors
    against as many bare pagers, in turns."""
    folder = tempfile.mkdtemp(prefix="newsdawn-bench-")
    path = os.path.join(folder, "news.nws")
    with open(path, "wb") as f:
        many_lines(megabytes)(f)
    pages = pages_of(path) * callers
    door_runs, pager_runs = alternate(lambda: crowd_of_doors(callers, megabytes, path),
                                      lambda: crowd_of_pagers(callers, path), rounds)
    shutil.rmtree(folder, ignore_errors=True)
    rate = lambda runs: pages / statistics.median(r.seconds for r in runs)
    door_cpu, pager_cpu = cpu_per(door_runs, pages), cpu_per(pager_runs, pages)
    print("crowd: %d callers at once, each a %d MB news file of 64-byte lines (%d pages) in mono answering every "
          "prompt at once, %d round(s) in turns: the doors %.0f pages/s over all, the bare pagers %.0f pages/s "
          "(medians); door/pager per round %s; CPU per page, user + system: door %.1f + %.1f us, pager %.1f + %.1f us"
          % (callers, megabytes, pages // callers, rounds, rate(door_runs), rate(pager_runs),
             spread(ratios([p.seconds for p in pager_runs], [d.seconds for d in door_runs])),
             door_cpu[0], door_cpu[1], pager_cpu[0], pager_cpu[1]))


def box_lines(megabytes):
    def writer(f):
        # 64-byte lines of code page 437 frames and shades: each character three bytes in UTF-8.
        line = (b"\xc9" + b"\xcd" * 30 + b"\xbb\xba" + b"\xb0\xb1\xb2\xdb" * 7 + b"\xba")[:62] + b"\r\n"
        block = line * 16384
        for _ in range(megabytes):
            f.write(block)
    return writer


def charset(megabytes=64, rounds=50, passes=5):
    plain, asked = [], []
    for _ in range(rounds):
        plain.append(title_page_delay(console=False))
        asked.append(title_page_delay(console=False, charset="auto", answer=b"\x1b[2;1R"))
    ms = lambda values: statistics.median(values) * 1000.0
    print("charset: median over %d runs, exec to the title page's first byte: %.2f ms with cp437, %.2f ms with "
          "auto on a UTF-8 terminal answering at once: the question adds %.2f ms (goal: under 5 ms)"
          % (rounds, ms(plain), ms(asked), ms(asked) - ms(plain)))
    # Runs vary by 10 % or more from one to the next: the two settings take turns, medians compared.
    for name, writer in (("the throughput file (64-byte ASCII lines)", many_lines),
                         ("a file of box-drawing lines (every byte translated)", box_lines)):
        rates = {"cp437": [], "utf-8": []}
        cpu = {"cp437": [], "utf-8": []}
        peak = 0
        for _ in range(passes):
            for setting in rates:
                size, seconds, _, peak = show_remote(writer, megabytes, charset=setting)
                rates[setting].append(size / seconds / MB)
                cpu[setting].append(show_remote.cpu)
        cp437, utf8 = statistics.median(rates["cp437"]), statistics.median(rates["utf-8"])
        print("charset: %s, %d MB to a caller in mono, median of %d: %.1f MB/s with cp437, %.1f MB/s with utf-8: "
              "utf-8 takes %+.1f %% of the time (goal: within 10 %%); the door's CPU %.2f s and %.2f s; peak "
              "resident size with utf-8 %.1f MB"
              % (name, megabytes, passes, cp437, utf8, (cp437 / utf8 - 1.0) * 100.0, statistics.median(cpu["cp437"]),
                 statistics.median(cpu["utf-8"]), peak / 1024.0))


def remoteline(megabytes=64):
    size, elapsed, at_menu, peak = show_remote(one_line, megabytes)
    print("remoteline: a %d MB single-line news file to a caller in mono in %.2f s; peak resident size "
          "%.1f MB (%.1f MB at the menu; goal: a few MB plus the line)"
          % (megabytes, elapsed, peak / 1024.0, at_menu / 1024.0))


LIST_PROMPT = b"Story Number or <Enter> for New -- (N)ext/(P)rev Page -- (Q)uit to Main Menu"
STORY_PROMPT = b"<Enter> More -- (N)ext Story -- (P)rev Page -- (L)ist -- (Q)uit to Main Menu"


def story_lines(megabytes, count=6000):
    """count stories of 78-column lines, a blank line between them, megabytes in all."""
    story_size = megabytes * MB // count
    text = b"".join(b"%-76.76s\r\n" % (b"Line %03d of a story that goes on and on about nothing much" % n)
                    for n in range(1, story_size // 78))

    def writer(f):
        for story in range(1, count + 1):
            f.write(b"STORY %04d: SOMETHING HAPPENED SOMEWHERE TODAY\r\n" % story)
            f.write(text)
            f.write(b"\r\n")
    return writer


def stories(megabytes=64, rounds=9):
    steps = ("the menu, its marks read from every category", "the choice to the list", "story 6000 opened",
             "a page on", "a page back", "back into the story before (its last page)",
             "Q: the menu again, its marks known")
    times = {step: [] for step in steps}
    peaks = []
    size = 0
    for _ in range(rounds):
        folder = remote_folder(news={"headline.nws": story_lines(megabytes)})
        size = os.path.getsize(os.path.join(folder, "headline.nws"))
        with open(os.path.join(folder, "newsdawn.ini"), "wb") as f:
            f.write(b"[door]\r\nviewer = stories\r\n")
        door = RemoteDoor(folder, console=False)
        caller = door.caller
        try:
            caller.wait_for(TITLE_PROMPT)
            for step, keys, prompt in zip(steps, (b"\r", b"1\r", b"6000\r", b" ", b"p", b"p", b"q"),
                                          (MENU_PROMPT, LIST_PROMPT, STORY_PROMPT, STORY_PROMPT, STORY_PROMPT,
                                           STORY_PROMPT, MENU_PROMPT)):
                started = time.monotonic()
                caller.send(keys)
                caller.wait_for(prompt)
                times[step].append(time.monotonic() - started)
            peaks.append(peak_rss_kb(door.pid))
        finally:
            door.end()
    print("stories: a category of 6,000 stories, %.1f MB, viewer = stories, key to prompt on a pseudo-terminal, "
          "median of %d (goal: the list within 50 ms; a page back without reading the file from its start):"
          % (size / MB, rounds))
    for step in steps:
        print("stories:   %-48s %7.2f ms" % (step, statistics.median(times[step]) * 1000.0))
    print("stories: the door's peak resident size %.1f MB" % (max(peaks) / 1024.0))


# ---------------------------------------------------------------------------------------------
# Callers on sockets: the door started as today's hosts start it, DOOR32.SYS naming the accepted
# TCP socket on 127.0.0.1, which the door inherits.

import socket


def socket_pair():
    """A connected TCP pair on the loopback: (the host's accepted socket, the caller's)."""
    listener = socket.create_server(("127.0.0.1", 0))
    caller = socket.create_connection(listener.getsockname())
    host, _ = listener.accept()
    listener.close()
    return host, caller


class SocketDoor:
    """The door handed a caller's socket by DOOR32.SYS, with no console."""

    def __init__(self, news=None, cpu=None):
        self.folder = news_folder()
        with open(os.path.join(self.folder, "newsdawn.cfg"), "wb") as f:
            f.write(b"Bench BBS\r\n")
        for name, writer in (news or {}).items():
            with open(os.path.join(self.folder, name), "wb") as f:
                writer(f)
        self.host, self.caller = socket_pair()
        drop = os.path.join(self.folder, "door32.sys")
        with open(drop, "wb") as f:
            f.write(b"2\r\n%d\r\n38400\r\nBench\r\n1\r\nBENCH CALLER\r\n\r\n\r\n60\r\n0\r\n1\r\n"
                    % self.host.fileno())
        self.process = subprocess.Popen(pinned([DOOR, drop], cpu), cwd=self.folder, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        pass_fds=(self.host.fileno(),), start_new_session=True)
        self.pid = self.process.pid
        self.seen = b""

    def wait_for(self, text, timeout=60.0):
        deadline = time.monotonic() + timeout
        while text not in self.seen:
            if time.monotonic() > deadline:
                raise RuntimeError("timed out waiting for %r" % text)
            if select.select([self.caller], [], [], 0.05)[0]:
                data = self.caller.recv(1 << 16)
                if not data:  # the door closed the socket: it reads as ready at once, for ever
                    raise RuntimeError("the socket closed before %r" % text)
                self.seen = (self.seen + data)[-65536:]
        self.seen = self.seen[self.seen.find(text) + len(text):]

    def to_menu(self):
        self.wait_for(TITLE_PROMPT)
        self.caller.sendall(b"\r")
        self.wait_for(MENU_PROMPT)

    def end(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.caller.close()
        self.host.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def idlesocket(seconds=60.0):
    for doors in (1, 100):
        alive, per_minute = idle_doors(SocketDoor, doors, seconds)
        mean, most = statistics.mean(per_minute), max(per_minute)
        print("idlesocket: %d door(s) on TCP sockets waiting at the menu for %.0f s, %d still running: "
              "%.3f ms of CPU per door per minute on average, %.3f ms at most (goal: under 10 ms)"
              % (doors, seconds, alive, mean, most))


def socket_pager_rate(path, size, pages, cpu=None):
    host, caller = socket_pair()
    finish = fast_caller(caller.fileno(), "--until-text", MENU_PROMPT.decode(), cpu=cpu)
    run = pager_run(pinned([tool("bare_pager"), path, "fd:%d" % host.fileno()], cpu), finish, size, pages,
                    pass_fds=(host.fileno(),))
    host.close()
    caller.close()
    return run


def socket_door_rate(megabytes, size, pages, cpu=None):
    door = SocketDoor(news={"headline.nws": many_lines(megabytes)}, cpu=cpu)
    try:
        door.to_menu()
        door.caller.sendall(b"1")
        door.wait_for(b"1")
        before = process_cpu(door.pid)
        got, seconds, answered = fast_caller(door.caller.fileno(), "--send", "\r", "--until-text",
                                             MENU_PROMPT.decode(), cpu=cpu)()
        after = process_cpu(door.pid)
        socket_door_rate.peak = peak_rss_kb(door.pid)
    finally:
        door.end()
    check_shown(size, pages, got, answered)
    return Run(seconds, *cpu_between(before, after))


def socketthroughput(megabytes=16, rounds=12):
    """The door against the bare pager on a TCP socket, in alternating pairs: first with every process
    where the scheduler puts it, then with both ends of the socket on one processor (a loopback socket
    is fast only when both ends share one, and the scheduler decides that differently from run to run)."""
    folder = tempfile.mkdtemp(prefix="newsdawn-bench-")
    path = os.path.join(folder, "news.nws")
    with open(path, "wb") as f:
        many_lines(megabytes)(f)
    size, pages = os.path.getsize(path), pages_of(path)
    for cpu, name, goal in ((None, "socketthroughput, unpinned", 0.95),
                            (bench_cpu(), "socketthroughput, both ends on processor %d" % bench_cpu(), 0.9)):
        door_runs, pager_runs = alternate(lambda: socket_door_rate(megabytes, size, pages, cpu),
                                          lambda: socket_pager_rate(path, size, pages, cpu), rounds)
        against_pager(name, megabytes, size, pages, door_runs, pager_runs, goal)
    shutil.rmtree(folder, ignore_errors=True)
    print("socketthroughput: the door's peak resident size %.1f MB" % (socket_door_rate.peak / 1024.0))


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "all"
    if what == "article" and len(sys.argv) > 2:
        # "bench/run article quality -v", "bench/run article pins": article_bench.py's own verbs.
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import article_bench
        sys.argv = [sys.argv[0]] + sys.argv[2:]
        article_bench.main()
        sys.exit(0)
    arg = float(sys.argv[2]) if len(sys.argv) > 2 else None
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 12
    if what in ("idle", "all"):
        idle(arg or 60.0)
    if what in ("idle100", "all"):
        idle100(arg or 60.0)
    if what in ("startup", "all"):
        startup(int(arg or 25))
    if what in ("throughput", "all"):
        throughput(int(arg or 16), pairs)
    if what in ("crowd", "all"):
        crowd(int(arg or 200), int(sys.argv[3]) if len(sys.argv) > 3 else 3)
    if what in ("remoteline", "all"):
        remoteline(int(arg or 64))
    if what in ("bigline", "all"):
        bigline(int(arg or 64))
    if what in ("idlesocket", "all"):
        idlesocket(arg or 60.0)
    if what in ("socketthroughput", "all"):
        socketthroughput(int(arg or 16), pairs)
    if what in ("charset", "all"):
        charset(int(arg or 64))
    if what in ("stories", "all"):
        stories(int(arg or 64))
    if what in ("keys", "all"):
        subprocess.run([KEYS_BENCH], check=True)
    if what in ("feeds", "feedparse", "twentyfeeds", "worstcases", "statefile", "all"):
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import feeds_bench
        feeds_bench.main("feeds" if what == "all" else what, arg)
    if what in ("hostile", "all"):
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import hostile_bench
        hostile_bench.main([arg] if arg else [1, 2, 4, 8])
    if what in ("article", "all"):
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import article_bench
        article_bench.quality(False)
        article_bench.speed()
