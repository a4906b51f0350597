"""The setup program's files drive the door: the BBS name and the family it chose take effect."""

import os
import subprocess
import unittest

from door_harness import BIN, CallerLine, demo_folder, door_sys, start_door, stop_door, write_file

SETUP = os.path.join(BIN, "newsdawn-setup")


def run_setup(folder, answers):
    return subprocess.run([SETUP], cwd=folder, input=answers, capture_output=True, timeout=10)


class SetupRoundTrip(unittest.TestCase):
    def session_to_exit(self, folder):
        line = CallerLine(folder)
        self.addCleanup(line.close)
        door = start_door(folder, os.path.join(folder, "NEWSDAWN.cfg").upper())
        self.addCleanup(stop_door, door)
        at = line.wait_for(b"] to continue...")
        line.type(b"\r")
        at = line.wait_for(b"Your Choice => ", start=at)
        line.type(b"x\r")
        line.wait_for(b"Thanks for using the Newsdawn Door...", start=at)
        door.wait(timeout=5)
        self.assertEqual(door.returncode, 0)
        return line.bytes()

    def test_gap_board(self):
        folder = demo_folder()
        drop = os.path.join(folder, "door.sys")
        self.assertEqual(run_setup(folder, b"3\nNight Owl BBS\n%s\n" % drop.encode()).returncode, 0)
        write_file(folder, "door.sys", door_sys(graphics="GR"))
        stream = self.session_to_exit(folder)
        self.assertIn(b"Returning You to \x1b[1;36;40mNight Owl BBS\r\n", stream)

    def test_wildcat_board_without_a_board_file(self):
        folder = demo_folder()
        drop = os.path.join(folder, "CALLINFO.BBS")
        self.assertEqual(run_setup(folder, b"1\nCedar BBS\n%s\n" % drop.encode()).returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(folder, "board.txt")))
        lines = [""] * 29
        lines[0], lines[4], lines[5], lines[27], lines[28] = "ANN CALLER", "45", "MONO", "REMOTE", "COM1"
        write_file(folder, "callinfo.bbs", "".join(l + "\r\n" for l in lines))
        stream = self.session_to_exit(folder)
        self.assertIn(b"Returning You to Cedar BBS\r\n", stream)
        self.assertNotIn(b"\x1b", stream)


if __name__ == "__main__":
    unittest.main()
