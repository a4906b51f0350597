"""A remote caller on a real pseudo-terminal line: the byte stream, the caller's screen, flow control."""

import os
import subprocess
import time
import unittest

from door_harness import (DOOR, ESC, CallerLine, bbs_folder, door_exit_status, door_with_console, render,
                          start_door, stop_door, write_file)

COLOR = {c: ESC + b"[1;%d;40m" % n for c, n in
         (("blue", 34), ("green", 32), ("cyan", 36), ("red", 31), ("magenta", 35), ("yellow", 33),
          ("white", 37))}
CLEAR = ESC + b"[2J" + ESC + b"[H"


class RemoteSession(unittest.TestCase):
    def start(self, graphics="GR", folder=None):
        self.folder = folder or bbs_folder(graphics=graphics)
        self.line = CallerLine(self.folder)
        self.door = start_door(self.folder)
        self.addCleanup(self.line.close)
        self.addCleanup(stop_door, self.door)

    def ended(self, timeout=5.0):
        self.door.wait(timeout=timeout)
        return self.door.returncode

    def test_a_whole_colour_session(self):
        self.start("GR")
        line = self.line
        at = line.wait_for(b"] to continue...")
        stream = line.bytes()
        # The status line's clear and yellow line end come first, then the title page's clear.
        self.assertTrue(stream.startswith(CLEAR + COLOR["yellow"] + b"\r\n" + CLEAR))
        self.assertIn(COLOR["yellow"] + b"Press [" + COLOR["red"] + b"ENTER" + COLOR["yellow"] + b"] to continue...",
                      stream)
        screen = render(stream)
        self.assertIn("╔══════════════════════════════════════╗", screen.display[12])
        line.send(b"\r")
        at = line.wait_for(b"Your Choice => ", start=at)
        menu = render(line.bytes()[line.bytes().rfind(CLEAR):])
        self.assertEqual(menu.display[0].rstrip(), "         ╔" + "═" * 60 + "╗")
        self.assertTrue(menu.display[22].startswith("                       Your Choice =>"))
        line.type(b"14\r")
        at = line.wait_for(b"(Q)uit to Main Menu", start=at)
        page = render(line.bytes()[line.bytes().rfind(CLEAR):])
        with open(os.path.join(self.folder, "sports.nws"), "rb") as f:
            first = f.read().split(b"\r\n")[0].decode("cp437")
        self.assertEqual(page.display[0].rstrip(), first)
        self.assertIn(COLOR["white"] + first.encode("cp437") + b"\r\n", line.bytes())
        line.send(b"q")
        at = line.wait_for(b"Your Choice => ", start=at)
        line.type(b"X\r")
        at = line.wait_for(b"Thanks for using the Newsdawn Door...", start=at)
        self.assertIn(COLOR["blue"] + b"Returning You to " + COLOR["cyan"] + b"Night Owl BBS\r\n", line.bytes())
        self.assertEqual(self.ended(), 0)
        self.assertTrue(line.bytes().endswith(COLOR["yellow"] + b"Thanks for using the Newsdawn Door...\r\n"))
        # The line is left as the BBS had it.
        self.assertEqual(line.slave_termios(), line.termios_before)

    def test_a_monochrome_session_sends_plain_text_only(self):
        self.start("NG")
        at = self.line.wait_for(b"] to continue...")
        self.line.send(b"\r")
        at = self.line.wait_for(b"Your Choice => ", start=at)
        self.line.type(b"2\r")
        at = self.line.wait_for(b"(Q)uit to Main Menu", start=at)
        self.line.send(b"Q")
        at = self.line.wait_for(b"Your Choice => ", start=at)
        self.line.type(b"x\r")
        self.line.wait_for(b"Thanks for using the Newsdawn Door...", start=at)
        self.assertEqual(self.ended(), 0)
        self.assertNotIn(ESC, self.line.bytes())
        self.assertIn(b"             1 - Headline News!        X - eXit the Program              \r\n",
                      self.line.bytes())

    def test_a_graphics_value_that_is_neither_gets_no_colour(self):
        folder = bbs_folder()
        os.remove(os.path.join(folder, "board.txt"))  # Wildcat before 3.0: CALLINFO.BBS
        lines = [""] * 29
        lines[0], lines[4], lines[5], lines[27], lines[28] = "ANN CALLER", "45", "ANSI", "REMOTE", "COM1"
        write_file(folder, "door.sys", "".join(l + "\r\n" for l in lines))
        self.start(folder=folder)
        at = self.line.wait_for(b"] to continue...")
        self.line.send(b"\r")
        self.line.wait_for(b"Your Choice => ", start=at)
        self.assertNotIn(ESC, self.line.bytes())
        self.assertIn(b"X - eXit the Program", self.line.bytes())

    def test_every_key_of_a_read_counts(self):
        # A line-mode client sends a whole line with CR LF in one write; a fast typist or a paste puts
        # several keys in one read; terminals send DEL for Backspace and sequences for arrow keys.
        self.start("NG")
        at = self.line.wait_for(b"] to continue...")
        self.line.send(b"\r\n")
        at = self.line.wait_for(b"Your Choice => ", start=at)
        self.line.send(b"1\x1b[A5\x7f4\r\n")
        at = self.line.wait_for(b"(Q)uit to Main Menu", start=at)
        self.assertIn(b"Your Choice => 15\b \b4\r\n", self.line.bytes())
        self.line.send(b"q\r\n")  # the page prompt's key with the line end sent along: quits as q alone
        at = self.line.wait_for(b"Your Choice => ", start=at)
        self.line.send(b"x\r")
        self.line.wait_for(b"Thanks for using the Newsdawn Door...", start=at)
        self.assertEqual(self.ended(), 0)
        self.assertIn(b"Your Choice => x\r\n", self.line.bytes())

    def test_a_cleared_screen_starts_at_the_top(self):
        # A VT100-style terminal leaves the cursor where it was on ESC [2J: a screen already written full
        # would have the title page drawn from its last row, scrolled off the top.
        import pyte
        self.start("GR")
        self.line.wait_for(b"] to continue...")
        screen = pyte.Screen(80, 25)
        render(b"".join(b"Earlier line %d\r\n" % n for n in range(40)), screen=screen)
        render(self.line.bytes(), screen=screen)
        rows = [row.rstrip() for row in screen.display]
        # The title page's first row (a blank one) on row 1, its logo from row 2, its prompt on row 21.
        self.assertEqual(rows[0], "")
        self.assertEqual(rows[1], "  █▄   █ █▀▀▀▀▀ █    █")
        self.assertNotIn("Earlier line", "".join(rows))
        self.assertTrue(rows[20].endswith("] to continue..."), rows[20])

    def test_xoff_holds_output_until_xon(self):
        self.start("NG")
        at = self.line.wait_for(b"] to continue...")
        self.line.send(b"\x13")
        time.sleep(0.1)
        self.line.send(b"\r")
        time.sleep(0.5)
        held = len(self.line.bytes())
        self.assertNotIn(b"Your Choice", self.line.bytes()[at:], "output went on during XOFF")
        self.line.send(b"\x11")
        self.line.wait_for(b"Your Choice => ", start=at)
        self.assertGreater(len(self.line.bytes()), held)
        self.line.type(b"x\r")
        self.line.wait_for(b"Thanks for using")
        self.assertEqual(self.ended(), 0)

    def test_f10_ends_a_session_whose_output_the_caller_holds(self):
        folder = bbs_folder(graphics="GR")
        line, tmux = door_with_console(self, folder)
        line.wait_for(b"] to continue...")
        line.send(b"\x13")
        time.sleep(0.1)
        line.send(b"\r")  # the menu that follows stays held
        time.sleep(0.3)
        tmux.send("F10")
        tmux.wait_for("Sysop has requested that you return to Night Owl BBS", timeout=3)
        self.assertEqual(door_exit_status(folder, timeout=3), 0)
        self.assertNotIn(b"Your Choice", line.bytes())

    def test_a_door_run_behind_the_callers_terminal_draws_no_console_on_it(self):
        # The BBS gives the door the caller's pseudo-terminal as standard input and output and links
        # COM1 to it: the caller must get the door's bytes only, never the sysop's console.
        folder = bbs_folder(graphics="GR")
        line = CallerLine(folder, link_name="COM1-unused")
        self.addCleanup(line.close)
        os.symlink("/dev/stdin", os.path.join(folder, "COM1"))
        door = subprocess.Popen([DOOR, os.path.join(folder, "newsdawn.cfg")], cwd=folder, stdin=line.slave,
                                stdout=line.slave, stderr=subprocess.DEVNULL, env=dict(os.environ, TERM="xterm"))
        self.addCleanup(stop_door, door)
        at = line.wait_for(b"] to continue...")
        self.assertTrue(line.bytes().startswith(CLEAR + COLOR["yellow"] + b"\r\n" + CLEAR))
        line.type(b"\r")
        at = line.wait_for(b"Your Choice => ", start=at)
        line.type(b"x\r")
        line.wait_for(b"Thanks for using the Newsdawn Door...", start=at)
        door.wait(timeout=5)
        self.assertEqual(door.returncode, 0)
        self.assertNotIn(b"\x1b[?", line.bytes(), "a terminal mode sequence reached the caller")
        self.assertEqual(line.bytes().count(ESC), line.bytes().count(ESC + b"[1;") + 2 * line.bytes().count(CLEAR))

    def test_port_files_move_com3_and_com4(self):
        # The caller is linked under the one name the port files lead to, never under the drop file's own.
        cases = [
            ("PORT3.TXT naming port 2", "COM3:", {"PORT3.TXT": "2\r\n0\r\n"}, "COM2"),
            ("PORT3.TXT naming COM2's base address", "COM3:", {"PORT3.TXT": "&H2F8\r\n3\r\n"}, "COM2"),
            ("PORT4.TXT naming port 1", "COM4:", {"PORT4.TXT": "1\r\n0\r\n"}, "COM1"),
            ("PORT3.TXT naming port 4 hands over to PORT4.TXT", "COM3:",
             {"PORT3.TXT": "4\r\n0\r\n", "PORT4.TXT": "2\r\n0\r\n"}, "COM2"),
            ("PORT3.TXT is not read for COM4", "COM4:", {"PORT3.TXT": "2\r\n0\r\n"}, "COM4"),
        ]
        for what, port, files, linked_as in cases:
            with self.subTest(what):
                folder = bbs_folder(port=port)
                for name, text in files.items():
                    write_file(folder, name, text)
                line = CallerLine(folder, link_name=linked_as)
                door = start_door(folder)
                try:
                    at = line.wait_for(b"] to continue...", timeout=5)
                    line.send(b"\r")
                    at = line.wait_for(b"Your Choice => ", start=at)
                    line.type(b"x\r")
                    line.wait_for(b"Thanks for using", start=at)
                    door.wait(timeout=5)
                    self.assertEqual(door.returncode, 0)
                    self.assertFalse(os.path.exists(os.path.join(folder, "NEWSDAWN.Err")))
                finally:
                    stop_door(door)
                    line.close()
                    line.close()

if __name__ == "__main__":
    unittest.main()
