"""Hostile files: configuration, drop and news files of random bytes, huge sizes, a single 64 MB line,
no line ends and binary data, given to the real door with no terminal. Every run ends with exit status
0 and no signal, the door's peak resident size stays under 32 MB plus the longest line, and a failure
the door must report leaves one whole line in NEWSDAWN.Err. News files are shown to a remote caller
on a pseudo-terminal, who answers every page prompt at once."""

import os
import random
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from door_harness import DOOR, CallerLine, bbs_folder, demo_folder, door_sys, scratch_root, wait_until, write_file

MB = 1 << 20
FIXED_KB = 32 * 1024  # what the door may use besides the longest line
PAGE_PROMPT = b"<Any Key> to Continue -- (Q)uit to Main Menu"
MENU_PROMPT = b"Your Choice => "
TITLE_PROMPT = b"] to continue..."
# The detail after the time names a path taken from the hostile file: whatever it holds, it stays on the line.
LOG_LINE = re.compile(rb"\ANEWSDAWN READER ERROR (\d+) on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d: [^\r\n]+\r\n\Z")
POLL_SYSCALLS = {"7", "271", "232", "281", "441"}  # poll, ppoll, epoll_wait, epoll_pwait, epoll_pwait2 on x86-64


def built_with_address_sanitizer():
    with open(DOOR, "rb") as f:
        return b"__asan_init" in f.read()


# AddressSanitizer's shadow memory and quarantine make resident sizes meaningless.
MEASURES_MEMORY = not built_with_address_sanitizer()


def random_bytes(seed, size, leave_out=b""):
    data = random.Random(seed).randbytes(size)
    for byte in leave_out:
        data = data.replace(bytes([byte]), b"")
    return data


def single_line(size):
    """size bytes of text with no line end anywhere."""
    return (b"The quick brown fox jumps over the lazy dog. " * (size // 45 + 1))[:size]


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM for %d" % pid)


def in_poll(pid):
    try:
        with open("/proc/%d/syscall" % pid) as f:
            return f.read().split()[0] in POLL_SYSCALLS
    except (OSError, IndexError):
        return False


def waiting(pid):
    """True when the process sits in a wait (poll or epoll) twice 50 ms apart: the door waiting for input."""
    if pid is None or not in_poll(pid):
        return False
    time.sleep(0.05)
    return in_poll(pid)


TIME = "/usr/bin/time"


class Door:
    """The door started by a BBS with no terminal, under /usr/bin/time, which reports its peak size.

    The door is not forked from this test process: a forked child's peak includes the pages it shared
    with this process before its exec (the kernel keeps the larger of the peaks before and after an
    exec), and this process holds the big inputs and the test's own tens of megabytes. /usr/bin/time is
    small, and forks the door itself."""

    def __init__(self, folder, argument=None):
        argument = argument or os.path.join(folder, "newsdawn.cfg").upper()
        # What the door writes to standard error (a sanitizer's report) is kept for a failure message.
        stderr_fd, self.stderr_path = tempfile.mkstemp(prefix="newsdawn-stderr-", dir=scratch_root())
        peak_fd, self.peak_path = tempfile.mkstemp(prefix="newsdawn-peak-", dir=scratch_root())
        os.close(peak_fd)
        try:
            self.timer = subprocess.Popen([TIME, "-q", "-f", "%M", "-o", self.peak_path, DOOR, argument],
                                          cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=stderr_fd)
        finally:
            os.close(stderr_fd)
        self._pid = None
        self.status = None
        self.max_rss_kb = None

    @property
    def pid(self):
        """The door's own process (the timer's child); None before it runs and after it has ended."""
        if self._pid is None:
            try:
                with open("/proc/%d/task/%d/children" % (self.timer.pid, self.timer.pid)) as f:
                    children = f.read().split()
                self._pid = int(children[0]) if children else None
            except OSError:
                pass
        return self._pid

    def poll_end(self):
        if self.status is None and self.timer.poll() is not None:
            code = self.timer.returncode
            # The timer ends as its child did; a door killed by signal N ends it with 128 + N. Kept as a
            # wait status, so that os.WIFSIGNALED and os.waitstatus_to_exitcode read it.
            self.status = code - 128 if code > 128 else code << 8
            with open(self.peak_path) as f:
                self.max_rss_kb = int(f.read().split()[-1])
        return self.status is not None

    def wait_end(self, timeout=10.0):
        if not wait_until(self.poll_end, timeout=timeout, interval=0.01):
            raise AssertionError("the door did not end")
        return self.status

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if not self.poll_end():
            pid = self.pid
            try:
                os.kill(pid if pid is not None else self.timer.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.wait_end()
        os.unlink(self.stderr_path)
        os.unlink(self.peak_path)


class HostileFilesBase(unittest.TestCase):
    def folder(self, with_news=False):
        folder = demo_folder(with_news=with_news)
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def start(self, folder, argument=None):
        door = Door(folder, argument)
        self.addCleanup(door.stop)
        return door

    def assertEndedCleanly(self, door, what, timeout=10.0):
        status = door.wait_end(timeout)
        report = "%s: %s\n%s" % (what, "killed by signal %d" % os.WTERMSIG(status) if os.WIFSIGNALED(status)
                                  else "exit status %d" % os.waitstatus_to_exitcode(status), door.stderr()[-3000:])
        self.assertFalse(os.WIFSIGNALED(status), report)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, report)

    def assertLogged(self, folder, number, what):
        with open(os.path.join(folder, "NEWSDAWN.Err"), "rb") as f:
            log = f.read()
        match = LOG_LINE.match(log)
        self.assertIsNotNone(match, "%s: log %r" % (what, log[:200]))
        if number is not None:
            self.assertEqual(int(match.group(1)), number, what)
        return int(match.group(1))

    def assertPeakWithin(self, peak_kb, longest_line, what):
        if not MEASURES_MEMORY:
            return
        self.assertLess(peak_kb, FIXED_KB + longest_line // 1024,
                        "%s: peak %.1f MB for a longest line of %.1f MB"
                        % (what, peak_kb / 1024.0, longest_line / MB))


class HostileStartupFiles(HostileFilesBase):
    def test_configuration_files(self):
        name = lambda: random_bytes(1, 64 * 1024, leave_out=b"\r\n\x1a")
        cases = [
            ("an empty file", lambda: b"", 62, 0),
            ("one line of random bytes", name, 62, 64 * 1024),
            ("a single 64 MB line", lambda: single_line(64 * MB), 62, 64 * MB),
            ("a drop path of binary data",
             lambda: name() + b"\r\n" + random_bytes(2, 300, leave_out=b"\r\n\x1a") + b"\x01", 64, 64 * 1024),
        ]
        for what, content, number, longest in cases:
            folder = self.folder()
            write_file(folder, "newsdawn.cfg", content())
            door = self.start(folder)
            self.assertEndedCleanly(door, what)
            self.assertLogged(folder, number, what)
            # The door ends by itself here, so its peak is the one the timer reports.
            self.assertPeakWithin(door.max_rss_kb, longest, what)

    def test_a_configuration_file_of_random_bytes_is_a_trapped_failure(self):
        for seed in (3, 4):
            folder = self.folder()
            write_file(folder, "newsdawn.cfg", random_bytes(seed, 4 * MB))
            door = self.start(folder)
            self.assertEndedCleanly(door, "seed %d" % seed)
            self.assertIn(self.assertLogged(folder, None, "seed %d" % seed), {53, 62, 64, 75, 76})

    def test_a_configuration_file_or_drop_file_that_is_a_directory(self):
        folder = self.folder()
        os.mkdir(os.path.join(folder, "newsdawn.cfg"))
        door = self.start(folder)
        self.assertEndedCleanly(door, "configuration directory")
        self.assertLogged(folder, 75, "configuration directory")
        for board in ("GAP", "PCB", "QBBS", "SPITFIRE", None):
            folder = self.folder()
            write_file(folder, "newsdawn.cfg", "Night Owl BBS\r\n%s\r\n" % os.path.join(folder, "drop"))
            if board:
                write_file(folder, "board.txt", board + "\r\n")
            os.mkdir(os.path.join(folder, "drop"))
            door = self.start(folder)
            self.assertEndedCleanly(door, "drop directory, %s" % board)
            self.assertLogged(folder, 75, "drop directory, %s" % board)


class HostileDropFiles(HostileFilesBase):
    """Drop files of any bytes: the door either gets as far as waiting at its title page (on the
    caller's line, or at a console no one sees when the file names no port) and ends on SIGTERM, or
    ends by itself with a logged failure; either way within bounded memory."""

    def run_to_title(self, board, content, what):
        folder = self.folder()
        line = CallerLine(folder)
        self.addCleanup(line.close)
        # Whatever port a random file names, the door finds the caller's line and no real device.
        for n in (2, 3, 4):
            os.symlink(line.slave_path, os.path.join(folder, "COM%d" % n))
        write_file(folder, "newsdawn.cfg", "Night Owl BBS\r\n%s\r\n" % os.path.join(folder, "drop.dat"))
        if board:
            write_file(folder, "board.txt", board + "\r\n")
        write_file(folder, "drop.dat", content)
        door = self.start(folder)
        settled = wait_until(lambda: door.poll_end() or waiting(door.pid), timeout=15)
        self.assertTrue(settled, "%s: the door neither ended nor waited" % what)
        peak = None
        if not door.poll_end():
            peak = peak_kb(door.pid)
            os.kill(door.pid, signal.SIGTERM)
        self.assertEndedCleanly(door, what)
        return folder, line, peak if peak is not None else door.max_rss_kb, door

    def test_random_and_binary_drop_files_in_every_family(self):
        contents = [
            ("random bytes", lambda: random_bytes(5, MB)),
            ("binary data without Ctrl-Z", lambda: random_bytes(6, MB, leave_out=b"\x1a")),
            ("LF line ends", lambda: b"COM1:\n" + b"\n".join(b"line %d" % n for n in range(100000))),
            ("a million short lines", lambda: b"COM1:\r\n" + b"\r\n".join(b"%d" % n for n in range(1000000))),
        ]
        for board in ("GAP", "PCB", "QBBS", "SPITFIRE", None):
            for what, content in contents:
                label = "%s read as %s" % (what, board or "CALLINFO.BBS")
                folder, line, peak, door = self.run_to_title(board, content(), label)
                if os.path.exists(os.path.join(folder, "NEWSDAWN.Err")):
                    # The port the file names may be no device at all (Comm Port I/O Error), its
                    # minutes or graphics no value a host writes (13), or a DOOR.SYS too short (62).
                    self.assertIn(self.assertLogged(folder, None, label), {57, 13, 62}, label)
                self.assertPeakWithin(peak, 0, label)

    def drop_file_with(self, line_number, text):
        lines = door_sys(name="JOHN CALLER").split("\r\n")
        lines[line_number - 1] = text
        return "\r\n".join(lines)

    def test_a_64_mb_caller_name(self):
        # The name is kept twice: as the drop file's name and as the status line's user name.
        folder, line, peak, door = self.run_to_title("GAP", self.drop_file_with(10, single_line(64 * MB).decode()),
                                                     "a 64 MB name")
        self.assertIn(TITLE_PROMPT, line.bytes())
        self.assertPeakWithin(peak, 2 * 64 * MB, "a 64 MB name")

    @unittest.skipUnless(MEASURES_MEMORY, "only a peak size is checked")
    def test_a_64_mb_line_after_other_lines_is_held_once(self):
        """A long line is measured before it is copied, so no doubling of its buffer ever holds it twice,
        whatever its length."""
        folder, line, peak, door = self.run_to_title("GAP", self.drop_file_with(2, single_line(64 * MB).decode()),
                                                     "a 64 MB line 2")
        self.assertIn(TITLE_PROMPT, line.bytes())
        self.assertPeakWithin(peak, 64 * MB, "a 64 MB line 2 of a drop file")


class StreamingCaller:
    """The caller's end of COM1 for huge output: keeps only a short tail of what arrives."""

    def __init__(self, folder):
        self.master, self.slave = os.openpty()
        os.symlink(os.ttyname(self.slave), os.path.join(folder, "COM1"))
        self.window = b""
        self.received = 0

    def close(self):
        os.close(self.master)
        os.close(self.slave)

    def read(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("the caller waited in vain; last bytes %r" % self.window[-200:])
        if select.select([self.master], [], [], min(left, 0.5))[0]:
            data = os.read(self.master, 1 << 16)
            self.received += len(data)
            self.window += data

    def wait_for(self, marker, timeout=10.0):
        deadline = time.monotonic() + timeout
        while marker not in self.window:
            self.window = self.window[-len(marker):]
            self.read(deadline)
        self.window = self.window[self.window.find(marker) + len(marker):]

    def type(self, keys):
        for key in keys:
            os.write(self.master, bytes([key]))
            time.sleep(0.02)

    def pages_until_menu(self, timeout=60.0):
        """Answers every page prompt at once until the menu is back; returns how many pages there were."""
        deadline = time.monotonic() + timeout
        pages = 0
        while True:
            page, menu = self.window.find(PAGE_PROMPT), self.window.find(MENU_PROMPT)
            if menu >= 0 and (page < 0 or menu < page):
                self.window = self.window[menu + len(MENU_PROMPT):]
                return pages
            if page >= 0:
                pages += 1
                os.write(self.master, b" ")
                self.window = self.window[page + len(PAGE_PROMPT):]
                continue
            self.window = self.window[-len(PAGE_PROMPT):]
            self.read(deadline)


class HostileNewsFiles(HostileFilesBase):
    def show(self, content, graphics, what):
        folder = bbs_folder(graphics=graphics)
        self.addCleanup(shutil.rmtree, folder, True)
        write_file(folder, "headline.nws", content)
        caller = StreamingCaller(folder)
        self.addCleanup(caller.close)
        door = self.start(folder)
        caller.wait_for(TITLE_PROMPT)
        caller.type(b"\r")
        caller.wait_for(MENU_PROMPT)
        started = caller.received
        caller.type(b"1\r")
        pages = caller.pages_until_menu()
        peak = peak_kb(door.pid)
        shown = caller.received - started
        caller.type(b"X\r")
        self.assertEndedCleanly(door, what)
        self.assertFalse(os.path.exists(os.path.join(folder, "NEWSDAWN.Err")), what)
        return pages, shown, peak

    def test_news_files(self):
        binary = lambda: random_bytes(7, 4 * MB, leave_out=b"\x1a")
        cases = [
            ("random bytes, up to the first Ctrl-Z", lambda: random_bytes(8, 4 * MB), "GR", 0),
            ("binary data without Ctrl-Z", binary, "GR", 4 * MB),
            ("binary data without Ctrl-Z in mono", binary, "NG", 4 * MB),
            ("LF line ends", lambda: b"\n".join(b"news line %d" % n for n in range(200000)), "NG", 4 * MB),
            ("8 MB of NUL bytes", lambda: bytes(8 * MB), "GR", 0),
            ("a single 64 MB line", lambda: single_line(64 * MB), "NG", 64 * MB),
        ]
        for what, content, graphics, longest in cases:
            pages, shown, peak = self.show(content(), graphics, what)
            self.assertGreaterEqual(pages, 1, what)
            self.assertPeakWithin(peak, longest, what)
            if longest == 64 * MB:
                self.assertGreater(shown, 64 * MB, what)

    @unittest.skipUnless(MEASURES_MEMORY, "only a peak size is checked")
    def test_a_64_mb_news_line_after_a_heading_is_held_once(self):
        """As for the 64 MB drop-file line: a length that does not fit any doubling step still costs the
        line once."""
        what = "a 64 MB line after a heading"
        pages, shown, peak = self.show(b"HEADLINES\r\n" + single_line(64 * MB), "NG", what)
        self.assertGreater(shown, 64 * MB, what)
        self.assertPeakWithin(peak, 64 * MB, what)


if __name__ == "__main__":
    unittest.main()
