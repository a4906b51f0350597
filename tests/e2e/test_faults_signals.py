"""Faults on the real door: stop signals at random points of remote sessions with no console, and more
signals while the door is ending."""

import os
import random
import signal
import time
import unittest

from door_harness import bbs_folder, start_door, stop_door, wait_until
from fault_harness import (POINTS, SEED, STOP_SIGNALS, TITLE_PROMPT, drive_to, fault_folder, fresh_line, handles,
                           one_round, processes_in)

REMOTE_SIGNAL_ROUNDS = 60
LAST_MOMENT_ROUNDS = 10


class StopSignals(unittest.TestCase):
    def test_signals_at_random_points_of_remote_sessions(self):
        rng = random.Random(SEED + 1)
        folder = fault_folder()
        for round_number in range(REMOTE_SIGNAL_ROUNDS):
            point = rng.choice(POINTS)
            number = rng.choice(STOP_SIGNALS)
            with one_round(round=round_number, point=point, signal=number.name):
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
            with one_round(round=round_number):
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


if __name__ == "__main__":
    unittest.main()
