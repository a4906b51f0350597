"""Faults on the real door: stop signals at random points of sessions with a console in a terminal
(tmux), LOCAL and remote; the sysop's terminal is given back as it was."""

import os
import random
import time
import unittest

from door_harness import Tmux, door_exit_status, read_text, run_door_in_tmux, wait_until
from fault_harness import (POINTS, SEED, STOP_SIGNALS, door_in, drive_to, fault_folder, fresh_line, handles,
                           one_round)

TMUX_SIGNAL_ROUNDS = 8


class StopSignalsWithAConsole(unittest.TestCase):
    def run_in_tmux(self, remote, points, rounds, seed):
        rng = random.Random(seed)
        folder = fault_folder()
        tmux = Tmux(folder)
        self.addCleanup(tmux.close)
        argument = os.path.join(folder, "newsdawn.cfg").upper() if remote else "LOCAL"
        for round_number in range(rounds):
            point = rng.choice(points)
            number = rng.choice(STOP_SIGNALS)
            with one_round(remote=remote, round=round_number, point=point, signal=number.name):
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


if __name__ == "__main__":
    unittest.main()
