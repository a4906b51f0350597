"""The real door, LOCAL, in a real terminal: what the sysop sees and how the terminal is left."""

import os
import signal
import subprocess
import time
import unittest

from door_harness import DOOR, Tmux, demo_folder, door_exit_status, read_bytes, read_text, run_door_in_tmux


class LocalConsole(unittest.TestCase):
    def setUp(self):
        self.folder = demo_folder()
        self.tmux = Tmux(self.folder, width=90, height=30)

    def tearDown(self):
        self.tmux.close()

    def assert_terminal_restored(self):
        self.assertEqual(door_exit_status(self.folder), 0)
        before = read_text(os.path.join(self.folder, ".stty-before"))
        after = read_text(os.path.join(self.folder, ".stty-after"))
        self.assertEqual(before, after, "terminal modes changed")
        self.tmux.wait_for("DONE")
        self.assertTrue(self.tmux.cursor_visible())

    def test_a_whole_session_title_menu_news_and_exit(self):
        run_door_in_tmux(self.tmux)
        self.tmux.wait_for("Press [ENTER] to continue...")
        lines = self.tmux.screen_lines()
        # On a 30-row terminal the status area takes the last two rows and the 23 rows of the text
        # window stand right above it (from row 6); nothing is drawn right of column 80.
        top = 5
        self.assertEqual(lines[28].rstrip(), " SYSOP                  NEWSDAWN READER Version # 1.0      {Local}          999")
        self.assertEqual(lines[29].rstrip(), " " * 55 + "[F10]=Return to LOCAL")
        self.assertIn("╔══════════════════════════════════════╗", lines[top + 12])
        self.assertIn("█", lines[top + 1])
        self.assertEqual([line.strip() for line in lines[:top]], [""] * top)
        self.assertTrue(all(len(line.rstrip()) <= 80 for line in lines))

        self.tmux.send("Enter")
        self.tmux.wait_for("Your Choice =>")
        screen = self.tmux.screen_lines()
        self.assertTrue(screen[top].startswith("         ╔═"))
        self.assertIn("14 - Sports", self.tmux.screen())

        self.tmux.type("14")
        self.tmux.send("Enter")
        self.tmux.wait_for("<Any Key> to Continue -- (Q)uit to Main Menu")
        page = self.tmux.screen_lines()
        self.assertIn("HORNETS", page[top])
        self.assertEqual(page[top + 21].strip(), "")
        self.assertTrue(page[top + 22].startswith("<Any Key> to Continue"))
        self.assertTrue(page[top + 23].startswith(" SYSOP"), "the status rows never move")

        self.tmux.type("q")
        self.tmux.wait_for("Your Choice =>")
        self.tmux.type("x")
        self.tmux.send("Enter")
        self.tmux.wait_for("Returning You to DOS")
        self.tmux.wait_for("Thanks for using the Newsdawn Door...")
        self.assert_terminal_restored()

    def test_the_status_area_takes_the_last_two_rows_of_any_console(self):
        # The title page on a 25-row terminal, row for row the console; on 24 and 30 rows the same
        # console rows stand so that the status area takes the last two: 24 rows hide the text
        # window's top row, 30 leave five blank rows above it.
        def title_page(height):
            folder = demo_folder()
            tmux = Tmux(folder, width=80, height=height)
            self.addCleanup(tmux.close)
            run_door_in_tmux(tmux)
            tmux.wait_for("Press [ENTER] to continue...")
            time.sleep(0.2)  # the last frame drawn
            lines = [line.rstrip() for line in tmux.screen_lines()[:height]]
            tmux.send("F10")
            self.assertEqual(door_exit_status(folder), 0)
            return lines

        console = title_page(25)
        self.assertTrue(console[23].startswith(" SYSOP "))
        self.assertIn("█", "".join(console[:23]))
        for height in (24, 30):
            with self.subTest(height=height):
                shift = height - 25
                expected = [console[row - shift] if row >= shift else "" for row in range(height)]
                self.assertEqual(title_page(height), expected)
                self.assertEqual(expected[-1], " " * 55 + "[F10]=Return to LOCAL")

    def test_f10_sends_the_sysop_back(self):
        run_door_in_tmux(self.tmux)
        self.tmux.wait_for("Press [ENTER] to continue...")
        self.tmux.send("F10")
        self.tmux.wait_for("Sysop has requested that you return to DOS")
        self.assert_terminal_restored()

    def test_a_missing_news_file_goes_through_the_error_trap(self):
        os.remove(os.path.join(self.folder, "weather.nws"))
        run_door_in_tmux(self.tmux)
        self.tmux.wait_for("Press [ENTER] to continue...")
        self.tmux.send("Enter")
        self.tmux.wait_for("Your Choice =>")
        self.tmux.type("19")
        self.tmux.send("Enter")
        self.tmux.wait_for("Error  53")
        screen = self.tmux.screen()
        self.assertIn("File not found", screen)
        self.assertIn("Please notify SYSOP, Program failure in NEWSDAWN READER", screen)
        self.assert_terminal_restored()
        log = read_bytes(os.path.join(self.folder, "NEWSDAWN.Err"))
        self.assertRegex(log, rb"^NEWSDAWN READER ERROR 53 on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d: weather\.nws: "
                              rb"No such file or directory\r\n$")
        # The sysop's terminal, given back, shows the same line on standard error below the door's screen.
        self.assertRegex(self.tmux.screen(), r"newsdawn: NEWSDAWN READER ERROR 53 on [-0-9]+ at [:0-9]+: weather\.nws: No")

    def test_stop_signals_end_the_session_and_restore_the_terminal(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                for name in (".exit-status", ".stty-after"):
                    if os.path.exists(os.path.join(self.folder, name)):
                        os.remove(os.path.join(self.folder, name))
                self.tmux.send("C-l")
                run_door_in_tmux(self.tmux)
                self.tmux.wait_for("Press [ENTER] to continue...")
                os.kill(self.tmux.door_pid(), number)
                self.assert_terminal_restored()

    def test_an_empty_argument_is_refused(self):
        files = sorted(os.listdir(self.folder))
        out = subprocess.run([DOOR, ""], capture_output=True, cwd=self.folder, timeout=10)
        self.assertEqual(out.returncode, 0)
        self.assertEqual(out.stdout, b"\nInvalid command line parameters.\n\n")
        self.assertEqual(sorted(os.listdir(self.folder)), files)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "NEWSDAWN.Err")))

    def test_without_a_terminal_the_door_still_runs(self):
        # Standard input is not a terminal: nothing is drawn and no key can come, so F10 is not possible;
        # SIGTERM ends the session cleanly.
        proc = subprocess.Popen([DOOR, "LOCAL"], cwd=self.folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(0.3)
        self.assertIsNone(proc.poll())
        proc.send_signal(signal.SIGTERM)
        out, _ = proc.communicate(timeout=5)
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(out, b"")


if __name__ == "__main__":
    unittest.main()
