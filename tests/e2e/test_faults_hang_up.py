"""Faults on the real door: the caller hanging up at random points of whole sessions."""

import random
import time
import unittest

from door_harness import start_door, stop_door
from fault_harness import POINTS, SEED, drive_to, fault_folder, fresh_line, one_round, processes_in

HANG_UP_ROUNDS = 80


class CallerHangsUp(unittest.TestCase):
    def test_hang_ups_at_random_points_of_whole_sessions(self):
        rng = random.Random(SEED)
        folder = fault_folder()
        for round_number in range(HANG_UP_ROUNDS):
            point = rng.choice(POINTS)
            with one_round(round=round_number, point=point):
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


if __name__ == "__main__":
    unittest.main()
