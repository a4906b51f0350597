"""Faults on the real door: the sysop's terminal going away at random points of remote sessions, as the
controlling terminal (the door gets a SIGHUP and ends) or as a terminal the door merely uses (no
signal: the door lets it go and the caller's session goes on, without spinning)."""

import os
import random
import signal
import time
import unittest

from console_pty import ConsolePty, cpu_seconds
from door_harness import stop_door, wait_until
from fault_harness import POINTS, SEED, drive_to, fault_folder, fresh_line, handles, one_round, processes_in

CONSOLE_HANG_UP_ROUNDS = 24
# Where the door sits waiting when the terminal goes: it must then use next to no CPU.
IDLE_POINTS = ("start", "title", "menu", "prompt", "xoff")


class SysopTerminalHangsUp(unittest.TestCase):
    def test_console_hang_ups_at_random_points_of_remote_sessions(self):
        rng = random.Random(SEED + 4)
        folder = fault_folder()
        for round_number in range(CONSOLE_HANG_UP_ROUNDS):
            point = rng.choice(POINTS)
            controlling = rng.random() < 0.5
            with one_round(round=round_number, point=point, sighup=controlling):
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
                        if door.poll() is None and point in IDLE_POINTS:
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


if __name__ == "__main__":
    unittest.main()
