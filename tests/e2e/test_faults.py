"""Faults and load on the real door: the caller hanging up and stop signals at random points of whole
sessions, fifty doors failing into one error log at once, an error log that cannot be written.

The random points are drawn from a seed printed with every failure; NEWSDAWN_FAULT_SEED repeats a run."""

import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from console_pty import ConsolePty, cpu_seconds
from door_harness import (DOOR, CallerLine, Tmux, bbs_folder, door_exit_status, door_sys, long_news, read_text,
                          run_door_in_tmux, start_door, stop_door, wait_until, write_file)

HANG_UP_ROUNDS = 80
REMOTE_SIGNAL_ROUNDS = 60
TMUX_SIGNAL_ROUNDS = 8
LAST_MOMENT_ROUNDS = 10
CONSOLE_HANG_UP_ROUNDS = 24
DOORS_AT_ONCE = 50

SEED = int(os.environ.get("NEWSDAWN_FAULT_SEED", str(int(time.time() * 1000) % 1000000)))

PAGE_PROMPT = b"<Any Key> to Continue -- (Q)uit to Main Menu"
TITLE_PROMPT = b"] to continue..."
MENU_PROMPT = b"Your Choice => "
STOP_SIGNALS = (signal.SIGHUP, signal.SIGTERM, signal.SIGINT)
LOG_LINE_62 = re.compile(rb"NEWSDAWN READER ERROR 62 on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d\r\n")


class AnsweringLine(CallerLine):
    """A caller who, while `answering` is set, presses a key the moment a page prompt arrives."""

    def __init__(self, folder, link_name="COM1"):
        self.answering = False
        self.answered = 0
        self._scan_from = 0
        super().__init__(folder, link_name)

    def _arrived(self):
        if not self.answering:
            return True
        while True:
            at = self.received.find(PAGE_PROMPT, self._scan_from)
            if at < 0:
                self._scan_from = max(self._scan_from, len(self.received) - len(PAGE_PROMPT))
                return True
            self._scan_from = at + len(PAGE_PROMPT)
            try:
                os.write(self.master, b" ")
            except OSError:
                return False
            self.answered += 1


def fault_folder():
    folder = bbs_folder(graphics="GR")
    long_news(folder)
    os.remove(os.path.join(folder, "weather.nws"))  # category 19 goes to the error trap
    return folder


def processes_in(folder):
    """Every process whose current directory is the folder: a door left behind would be one."""
    found = []
    real = os.path.realpath(folder)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/cwd" % entry) == real:
                found.append(int(entry))
        except OSError:
            pass
    return found


def door_in(folder):
    """The pid of the door running in the folder (a door started from a shell in tmux)."""
    def find():
        for pid in processes_in(folder):
            try:
                with open("/proc/%d/comm" % pid) as f:
                    if f.read().strip() == "newsdawn":
                        return pid
            except OSError:
                pass
        return None
    return wait_until(find, timeout=10)


def handles(pid, number):
    """Whether the process has its own handler for the signal (so a signal now is a signal to the door,
    not to the program loader before it)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return (int(line.split()[1], 16) >> (number - 1)) & 1 == 1
    except OSError:
        pass
    return False


def drive_to(line, point, rng):
    """Takes a fresh remote session to the named point and waits there a random moment."""
    if point == "start":
        time.sleep(rng.uniform(0, 0.05))
        return
    at = line.wait_for(TITLE_PROMPT)
    if point == "title":
        time.sleep(rng.uniform(0, 0.05))
        return
    line.send(b"\r")
    at = line.wait_for(MENU_PROMPT, start=at)
    if point == "menu":
        line.type(b"1"[:rng.randint(0, 1)], gap=0.01)
        time.sleep(rng.uniform(0, 0.05))
    elif point == "output":
        line.answering = True
        line.type(b"1\r", gap=0.01)
        line.wait_for(b"Line 000", start=at)
        time.sleep(rng.uniform(0, 0.3))
    elif point == "xoff":
        line.answering = True
        line.type(b"1\r", gap=0.01)
        line.wait_for(b"Line 000", start=at)
        time.sleep(rng.uniform(0, 0.1))
        line.send(b"\x13")
        time.sleep(rng.uniform(0, 0.2))
    elif point == "prompt":
        line.type(b"1\r", gap=0.01)
        line.wait_for(PAGE_PROMPT, start=at)
        time.sleep(rng.uniform(0, 0.02))
    elif point == "trap":
        line.send(b"19")
        time.sleep(0.05)
        line.send(b"\r")
        time.sleep(rng.uniform(0, 0.01))
    elif point == "farewell":
        line.send(b"x")
        time.sleep(0.05)
        line.send(b"\r")
        time.sleep(rng.uniform(0, 0.01))


POINTS = ("start", "title", "menu", "output", "xoff", "prompt", "trap", "farewell")


def fresh_line(folder, link_name="COM1"):
    link = os.path.join(folder, link_name)
    if os.path.lexists(link):
        os.remove(link)
    return AnsweringLine(folder, link_name)


class CallerHangsUp(unittest.TestCase):
    def test_hang_ups_at_random_points_of_whole_sessions(self):
        rng = random.Random(SEED)
        folder = fault_folder()
        for round_number in range(HANG_UP_ROUNDS):
            point = rng.choice(POINTS)
            with self.subTest(seed=SEED, round=round_number, point=point):
                line = fresh_line(folder)
                door = start_door(folder)
                try:
                    drive_to(line, point, rng)
                    line.hang_up()
                    hung_up_at = time.monotonic()
                    door.wait(timeout=5)
                    self.assertLess(time.monotonic() - hung_up_at, 1.0, "the door outlived the call")
                    self.assertEqual(door.returncode, 0)
                    self.assertEqual(processes_in(folder), [])
                finally:
                    stop_door(door)
                    line.close()


class StopSignals(unittest.TestCase):
    def test_signals_at_random_points_of_remote_sessions(self):
        rng = random.Random(SEED + 1)
        folder = fault_folder()
        for round_number in range(REMOTE_SIGNAL_ROUNDS):
            point = rng.choice(POINTS)
            number = rng.choice(STOP_SIGNALS)
            with self.subTest(seed=SEED, round=round_number, point=point, signal=number.name):
                line = fresh_line(folder)
                door = start_door(folder)
                try:
                    self.assertTrue(wait_until(lambda: handles(door.pid, number), timeout=5))
                    drive_to(line, point, rng)
                    if door.poll() is None:
                        door.send_signal(number)
                    door.wait(timeout=5)
                    self.assertEqual(door.returncode, 0)
                    self.assertEqual(processes_in(folder), [])
                    # The line is given back as the BBS left it, and the call is still up.
                    self.assertEqual(line.slave_termios(), line.termios_before)
                    line.send(b"still there\r")
                finally:
                    stop_door(door)
                    line.close()

    def test_more_signals_while_the_door_is_ending(self):
        # A BBS or a hanging-up terminal can send more than one: the first ends the session, the next
        # ones arrive while the door is finishing and must not turn its ending into a death by signal.
        folder = bbs_folder()
        for round_number in range(LAST_MOMENT_ROUNDS):
            with self.subTest(round=round_number):
                line = fresh_line(folder)
                door = start_door(folder)
                try:
                    line.wait_for(TITLE_PROMPT)
                    door.send_signal(signal.SIGTERM)
                    while door.poll() is None:
                        try:
                            os.kill(door.pid, signal.SIGHUP)
                        except ProcessLookupError:
                            break
                        time.sleep(0.0002)
                    door.wait(timeout=5)
                    self.assertEqual(door.returncode, 0)
                    self.assertEqual(line.slave_termios(), line.termios_before)
                finally:
                    stop_door(door)
                    line.close()

    def run_in_tmux(self, remote, points, rounds, seed):
        rng = random.Random(seed)
        folder = fault_folder()
        tmux = Tmux(folder)
        self.addCleanup(tmux.close)
        argument = os.path.join(folder, "newsdawn.cfg").upper() if remote else "LOCAL"
        for round_number in range(rounds):
            point = rng.choice(points)
            number = rng.choice(STOP_SIGNALS)
            with self.subTest(seed=SEED, remote=remote, round=round_number, point=point, signal=number.name):
                for name in (".exit-status", ".stty-before", ".stty-after"):
                    if os.path.exists(os.path.join(folder, name)):
                        os.remove(os.path.join(folder, name))
                line = fresh_line(folder) if remote else None
                try:
                    tmux.send("C-l")
                    run_door_in_tmux(tmux, argument)
                    pid = door_in(folder)
                    self.assertIsNotNone(pid)
                    self.assertTrue(wait_until(lambda: handles(pid, number), timeout=5))
                    if remote:
                        drive_to(line, point, rng)
                    else:
                        self.drive_console_to(tmux, point, rng)
                    try:
                        os.kill(pid, number)
                    except ProcessLookupError:
                        pass  # it had ended by itself
                    self.assertEqual(door_exit_status(folder), 0)
                    self.assertEqual(read_text(os.path.join(folder, ".stty-before")),
                                     read_text(os.path.join(folder, ".stty-after")), "sysop's terminal changed")
                    tmux.wait_for("DONE")
                    if remote:
                        self.assertEqual(line.slave_termios(), line.termios_before)
                finally:
                    if line:
                        line.close()

    @staticmethod
    def drive_console_to(tmux, point, rng):
        tmux.wait_for("Press [ENTER] to continue...")
        if point != "title":
            tmux.send("Enter")
            tmux.wait_for("Your Choice =>")
        if point == "prompt":
            tmux.type("1")
            tmux.send("Enter")
            tmux.wait_for("<Any Key> to Continue")
        elif point == "trap":
            tmux.type("19")
            tmux.send("Enter")
        elif point == "farewell":
            tmux.type("x")
            tmux.send("Enter")
        time.sleep(rng.uniform(0, 0.3 if point in ("trap", "farewell") else 0.05))

    def test_signals_at_random_points_of_local_sessions_in_a_terminal(self):
        self.run_in_tmux(False, ("title", "menu", "prompt", "trap", "farewell"), TMUX_SIGNAL_ROUNDS, SEED + 2)

    def test_signals_at_random_points_of_remote_sessions_with_a_console(self):
        self.run_in_tmux(True, POINTS, TMUX_SIGNAL_ROUNDS, SEED + 3)


class ConsoleHangsUp(unittest.TestCase):
    """The sysop's terminal going away at random points of remote sessions: as the controlling terminal
    (the door gets a SIGHUP and ends), or as a terminal the door merely uses (no signal: the door lets it
    go and the caller's session goes on, without spinning)."""

    IDLE_POINTS = ("start", "title", "menu", "prompt", "xoff")

    def test_console_hang_ups_at_random_points_of_remote_sessions(self):
        rng = random.Random(SEED + 4)
        folder = fault_folder()
        for round_number in range(CONSOLE_HANG_UP_ROUNDS):
            point = rng.choice(POINTS)
            controlling = rng.random() < 0.5
            with self.subTest(seed=SEED, round=round_number, point=point, sighup=controlling):
                line = fresh_line(folder)
                console = ConsolePty()
                door = console.start_door(folder, os.path.join(folder, "newsdawn.cfg").upper(), {"TERM": "xterm"},
                                          controlling=controlling)
                try:
                    self.assertTrue(wait_until(lambda: handles(door.pid, signal.SIGHUP), timeout=5))
                    drive_to(line, point, rng)
                    console.hang_up()
                    if controlling:
                        door.wait(timeout=5)
                    else:
                        time.sleep(0.1)
                        if door.poll() is None and point in self.IDLE_POINTS:
                            before = cpu_seconds(door.pid)
                            time.sleep(0.5)
                            self.assertLess(cpu_seconds(door.pid) - before, 0.25, "the door spins")
                        self.assertTrue(door.poll() is None or point in ("trap", "farewell"),
                                        "the session ended with the console")
                        door.send_signal(signal.SIGTERM)
                        signalled = time.monotonic()
                        door.wait(timeout=5)
                        self.assertLess(time.monotonic() - signalled, 1.0)
                    self.assertEqual(door.returncode, 0)
                    self.assertEqual(processes_in(folder), [])
                    self.assertEqual(line.slave_termios(), line.termios_before)
                finally:
                    stop_door(door)
                    console.close()
                    line.close()


def one_line_configuration(folder):
    write_file(folder, "newsdawn.cfg", "Night Owl BBS\r\n")  # the drop file's line is missing: error 62


class ErrorLog(unittest.TestCase):
    def test_doors_failing_at_the_same_moment_share_the_log_line_by_line(self):
        folder = bbs_folder()
        one_line_configuration(folder)
        gate = os.path.join(folder, "gate")
        os.mkfifo(gate)
        # Held open for reading and writing, the gate never blocks its own opening; every door waits in
        # its read until the newlines are written at once.
        holder = os.open(gate, os.O_RDWR)
        self.addCleanup(os.close, holder)
        argument = os.path.join(folder, "newsdawn.cfg").upper()
        doors = [subprocess.Popen(["/bin/sh", "-c", 'read go < gate && exec "$0" "$1"', DOOR, argument],
                                  cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL) for _ in range(DOORS_AT_ONCE)]
        for door in doors:
            self.addCleanup(stop_door, door)
        os.write(holder, b"\n" * DOORS_AT_ONCE)
        for door in doors:
            door.wait(timeout=30)
            self.assertEqual(door.returncode, 0)
        with open(os.path.join(folder, "NEWSDAWN.Err"), "rb") as f:
            log = f.read()
        lines = log.split(b"\r\n")
        self.assertEqual(lines[-1], b"", "the log does not end with a whole line")
        self.assertEqual(len(lines) - 1, DOORS_AT_ONCE)
        for line in lines[:-1]:
            self.assertIsNotNone(LOG_LINE_62.fullmatch(line + b"\r\n"), line)

    def unwritable_logs(self):
        """(what stands in the log's way, a function making the door folder, run as nobody)."""
        def directory():
            folder = bbs_folder()
            os.mkdir(os.path.join(folder, "NEWSDAWN.Err"))
            return folder

        def device_full():
            folder = bbs_folder()
            os.symlink("/dev/full", os.path.join(folder, "NEWSDAWN.Err"))
            return folder

        def read_only_folder():
            # As root every folder is writable: then the door runs as nobody in a folder it may only read.
            folder = bbs_folder()
            os.chmod(folder, 0o755 if os.geteuid() == 0 else 0o555)
            return folder

        cases = [("a directory in its place", directory, False),
                 ("a device with no space", device_full, False),
                 ("a folder it cannot write", read_only_folder, os.geteuid() == 0)]
        mount = tempfile.mkdtemp(prefix="newsdawn-full-")
        self.addCleanup(os.rmdir, mount)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mount],
                          capture_output=True).returncode == 0:
            self.addCleanup(subprocess.run, ["umount", mount], capture_output=True)
            cases.append(("a full file system", lambda: self.full_folder(mount), False))
        else:
            print("tmpfs cannot be mounted here; the full file system case is left out")
        return cases

    @staticmethod
    def full_folder(mount):
        """A door folder on a small file system filled to the last block."""
        for name in os.listdir(mount):
            path = os.path.join(mount, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
        folder = os.path.join(mount, "door")
        os.mkdir(folder)
        write_file(folder, "newsdawn.cfg", "Night Owl BBS\r\n%s\r\n" % os.path.join(folder, "door.sys"))
        write_file(folder, "board.txt", "GAP\r\n")
        write_file(folder, "door.sys", door_sys(graphics="GR"))
        with open(os.path.join(mount, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError:
                pass
        return folder

    def test_an_unwritable_log_still_ends_the_session_and_releases_the_line(self):
        for name, make_folder, as_nobody in self.unwritable_logs():
            for moment in ("start-up", "session"):
                with self.subTest(log=name, failure_in=moment):
                    folder = make_folder()
                    if moment == "start-up":
                        one_line_configuration(folder)
                    elif os.path.exists(os.path.join(folder, "weather.nws")):
                        os.remove(os.path.join(folder, "weather.nws"))  # category 19 fails with 53
                    line = fresh_line(folder)
                    command = [DOOR, os.path.join(folder, "newsdawn.cfg").upper()]
                    if as_nobody:
                        os.chown(line.slave_path, 65534, -1)
                        command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
                    before = sorted(os.listdir(folder))
                    door = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    try:
                        if moment == "session":
                            at = line.wait_for(TITLE_PROMPT)
                            line.send(b"\r")
                            line.wait_for(MENU_PROMPT, start=at)
                            line.send(b"19")
                            time.sleep(0.05)
                            line.send(b"\r")
                            line.wait_for(b"Error  53")
                        door.wait(timeout=5)
                        self.assertEqual(door.returncode, 0)
                        # The line is given back as the BBS left it, and the call is still up.
                        self.assertEqual(line.slave_termios(), line.termios_before)
                        line.send(b"still there\r")
                        if as_nobody:
                            self.assertEqual(sorted(os.listdir(folder)), before)
                    finally:
                        stop_door(door)
                        line.close()


if __name__ == "__main__":
    unittest.main()
