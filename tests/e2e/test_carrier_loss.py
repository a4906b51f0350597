"""The caller hangs up: at the menu, in the middle of a page, during an XOFF hold, in the farewell.
Every time the door ends within a second with status 0, leaves no process and leaves the line alone."""

import os
import pty
import random
import subprocess
import time
import unittest

from door_harness import (DOOR, CallerLine, bbs_folder, door_exit_status, door_with_console, long_news,
                          start_door, stop_door)
from fault_harness import SEED, one_round, processes_in


class CarrierLoss(unittest.TestCase):
    def run_hangup(self, when, rounds):
        rng = random.Random(SEED)
        folder = bbs_folder(graphics="GR")
        long_news(folder, lines=20000)
        for round_number in range(rounds):
            with one_round(when=when, round=round_number):
                for name in ("COM1",):
                    if os.path.lexists(os.path.join(folder, name)):
                        os.remove(os.path.join(folder, name))
                line = CallerLine(folder)
                door = start_door(folder)
                try:
                    at = line.wait_for(b"] to continue...")
                    line.send(b"\r")
                    at = line.wait_for(b"Your Choice => ", start=at)
                    if when == "page":
                        line.type(b"1\r")
                        line.wait_for(b"Line 000", start=at)
                        time.sleep(rng.uniform(0, 0.02))
                    elif when == "xoff":
                        line.type(b"1\r")
                        line.wait_for(b"Line 000", start=at)
                        line.send(b"\x13")
                        time.sleep(0.1)
                    elif when == "farewell":
                        line.type(b"x\r")
                        time.sleep(rng.uniform(0, 0.01))
                    line.hang_up()
                    hung_up_at = time.monotonic()
                    door.wait(timeout=5)
                    self.assertLess(time.monotonic() - hung_up_at, 1.0)
                    self.assertEqual(door.returncode, 0)
                    # Nothing the door started may outlive it: no process is left in its folder.
                    self.assertEqual(processes_in(folder), [])
                finally:
                    stop_door(door)
                    line.close()

    def test_hang_up_at_the_menu(self):
        self.run_hangup("menu", 10)

    def test_hang_up_in_the_middle_of_a_page(self):
        self.run_hangup("page", 10)

    def test_hang_up_during_an_xoff_hold(self):
        self.run_hangup("xoff", 10)

    def test_hang_up_during_the_farewell(self):
        self.run_hangup("farewell", 10)

    def test_the_sysop_sees_carrier_dropped(self):
        folder = bbs_folder(graphics="GR")
        line, tmux = door_with_console(self, folder)
        tmux.wait_for("{Current}")
        row24 = tmux.screen_lines()[23]
        self.assertTrue(row24.startswith(" JOHN CALLER"))
        self.assertIn(" 28", row24)
        self.assertIn("[F10]=Return to BBS", tmux.screen_lines()[24])
        line.wait_for(b"] to continue...")
        line.hang_up()
        tmux.wait_for("Carrier Dropped !!!", timeout=3)
        self.assertEqual(door_exit_status(folder), 0)

    def test_a_caller_gone_before_the_door_starts(self):
        # The BBS runs the door behind the caller's pseudo-terminal on its standard input, linked as
        # COM1; the caller hung up before the door opened it: the start-up carrier check ends the door.
        folder = bbs_folder(graphics="GR")
        master, slave = pty.openpty()
        os.close(master)
        os.symlink("/dev/stdin", os.path.join(folder, "COM1"))
        try:
            door = subprocess.Popen([DOOR, os.path.join(folder, "newsdawn.cfg")], cwd=folder, stdin=slave,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            door.wait(timeout=5)
        finally:
            os.close(slave)
        self.assertEqual(door.returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(folder, "NEWSDAWN.Err")), "not a failure: a dropped call")


if __name__ == "__main__":
    unittest.main()
