"""Faults and load on the real door: fifty doors failing into one error log at once, an error log that
cannot be written. The other fault suites are test_faults_*.py, each a ctest entry of its own."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from door_harness import DOOR, bbs_folder, door_sys, scratch_root, stop_door, write_file
from fault_harness import MENU_PROMPT, TITLE_PROMPT, fresh_line, one_line_configuration

DOORS_AT_ONCE = 50

LOG_LINE_62 = re.compile(rb"NEWSDAWN READER ERROR 62 on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d: "
                         rb"/[^\r\n]*/newsdawn\.cfg: ends after 1 line, line 2 was wanted\r\n")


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

        def fifo():
            folder = bbs_folder()
            os.mkfifo(os.path.join(folder, "NEWSDAWN.Err"))
            return folder

        def stalled_fifo():
            # A reader that never reads, and a FIFO already full.
            folder = fifo()
            path = os.path.join(folder, "NEWSDAWN.Err")
            reader = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
            self.addCleanup(os.close, reader)
            filler = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            try:
                while True:
                    os.write(filler, b"x" * 4096)
            except BlockingIOError:
                pass
            finally:
                os.close(filler)
            return folder

        cases = [("a directory in its place", directory, False),
                 ("a FIFO nobody reads", fifo, False),
                 ("a FIFO whose reader stalls", stalled_fifo, False),
                 ("a device with no space", device_full, False),
                 ("a folder it cannot write", read_only_folder, os.geteuid() == 0)]
        mount = tempfile.mkdtemp(prefix="newsdawn-full-", dir=scratch_root())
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
                    # Standard error is a host's log: it says what the error log did not take.
                    errors = tempfile.TemporaryFile(dir=scratch_root())
                    self.addCleanup(errors.close)
                    door = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=errors)
                    try:
                        if moment == "session":
                            at = line.wait_for(TITLE_PROMPT)
                            line.send(b"\r")
                            line.wait_for(MENU_PROMPT, start=at)
                            line.send(b"19\r")
                            line.wait_for(b"Error  53")
                        door.wait(timeout=5)
                        self.assertEqual(door.returncode, 0)
                        # The line is given back as the BBS left it, and the call is still up.
                        self.assertEqual(line.slave_termios(), line.termios_before)
                        line.send(b"still there\r")
                        errors.seek(0)
                        self.assertRegex(errors.read(), rb"\nnewsdawn: the line above could not be written to NEWSDAWN"
                                                        rb"\.Err \(an ordinary file the door can append to\)\n\Z")
                        if as_nobody:
                            self.assertEqual(sorted(os.listdir(folder)), before)
                    finally:
                        stop_door(door)
                        line.close()


if __name__ == "__main__":
    unittest.main()
