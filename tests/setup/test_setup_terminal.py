"""The setup program in a real terminal: its screens and colours, line editing, and every ending
leaving the terminal's mode as it found it."""

import os
import signal
import tempfile
import time
import unittest

from setup_terminal import CYAN, WHITE, YELLOW, SetupOnTerminal

FAMILY_SCREEN = [
    (YELLOW, " "),
    (YELLOW, "                   NEWSDAWN SETUP PROGRAM"),
    (WHITE, "                ------------------------------"),
    (WHITE, " "),
    (WHITE, " "),
    (WHITE, "             Answer all Questions to setup the Door"),
    (YELLOW, " "),
    (YELLOW, " "),
    (YELLOW, "                Choose BBS software type your running."),
    (YELLOW, " "),
    (YELLOW, "               1. Wildcat prior to V3.0 (or callinfo.bbs compatible)"),
    (YELLOW, "               2. Spitfire (or SFDoors.dat compatible)"),
    (YELLOW, "               3. GAP or WILDCAT 3.0+(or Door.sys compatible)"),
    (YELLOW, "               4. PCBoard (or PCBoard.sys compatible)"),
    (YELLOW, "               5. QuickBBS (or Dorinfox.def compatible)"),
    (WHITE, "                 ==>"),
]
FAMILY_PROMPT_ROW = 15
TITLE = FAMILY_SCREEN[1][1].strip().encode()

CONFIGURATION_HEAD = [
    (WHITE, " "),
    (YELLOW, "                   Configuration File Setup"),
    (WHITE, "                   ------------------------"),
    (WHITE, " "),
    (CYAN, "Enter name of BBS : "),
]
NAME_ROW = 4
NAME_PROMPT = "Enter name of BBS : "

PATH_ROWS = [
    (WHITE, "Board Information File Path and Name "),
    (WHITE, "This is the path to the following depending on BBS Software"),
    (WHITE, "Wildcat prior to V3.0 --> Callinfo.bbs     Spitfire --> SFDoors.dat"),
    (WHITE, "GAP or Wildcat 3.0+ ----> Door.sys         PCBoard ---> PCBoard.sys"),
    (WHITE, "QuickBBS -> DorinfoX.def (the X is 1 or 2 for whichever node)"),
    (WHITE, " "),
    (CYAN, "A proper example would be: C:\\Wildcat\\Callinfo.bbs"),
    (WHITE, "File Path and Name =>"),
]
CLOSING = (CYAN, "Your NewsDawn.Cfg File Was Created!")

ENTER = b"\r"
BACKSPACE = b"\x7f"
CTRL_H = b"\x08"
ESC = b"\x1b"


class TerminalTestCase(unittest.TestCase):
    def setUp(self):
        self.folder_holder = tempfile.TemporaryDirectory()
        self.folder = self.folder_holder.name
        self.term = SetupOnTerminal(self.folder)
        self.addCleanup(self.folder_holder.cleanup)
        self.addCleanup(self.term.close)

    def files(self):
        found = {}
        for name in sorted(os.listdir(self.folder)):
            with open(os.path.join(self.folder, name), "rb") as f:
                found[name] = f.read()
        return found

    def assert_rows(self, first_row, expected):
        """Rows from first_row show the texts of `expected`, each in its colour on black."""
        rows = self.term.rows()
        for offset, (color, text) in enumerate(expected):
            row = first_row + offset
            self.assertEqual(rows[row], text.rstrip(), "row %d" % row)
            self.assertEqual(self.term.colors(row, 0, len(text) - 1), {color}, "colour of row %d" % row)

    def wait_family_question(self):
        self.term.wait_row(FAMILY_PROMPT_ROW, FAMILY_SCREEN[-1][1])

    def answer_family(self, answer):
        self.wait_family_question()
        self.term.send(answer + ENTER)
        self.term.wait_row(NAME_ROW, NAME_PROMPT.rstrip())

    def assert_mode_restored(self):
        self.assertEqual(self.term.mode_now(), self.term.mode_before)


class Screens(TerminalTestCase):
    def test_whole_run_draws_both_screens_in_their_colours(self):
        self.wait_family_question()
        self.assert_rows(0, FAMILY_SCREEN)
        self.assertTrue(all(row == "" for row in self.term.rows()[16:]))
        self.assertEqual((self.term.screen.cursor.y, self.term.screen.cursor.x), (FAMILY_PROMPT_ROW, 20))

        # An unrecognised answer clears the screen and asks again: the earlier answer is gone.
        for drawn, wrong in enumerate((b" 1", b"1 ", b"6", b"", b"11", b"a"), start=2):
            self.term.send(wrong + ENTER)
            self.term.wait_for(lambda: self.term.output.count(TITLE) == drawn
                               and self.term.screen.cursor.x == 20, "family screen %d" % drawn)
            self.assert_rows(0, FAMILY_SCREEN)
            self.assertEqual(self.term.rows()[16], "")

        self.term.send(b"3")
        self.term.wait_row(FAMILY_PROMPT_ROW, FAMILY_SCREEN[-1][1] + "3")
        self.assertEqual(self.term.colors(FAMILY_PROMPT_ROW, 20, 20), {WHITE})
        self.term.send(ENTER)

        self.term.wait_row(NAME_ROW, NAME_PROMPT.rstrip())
        self.assert_rows(0, CONFIGURATION_HEAD)
        self.assertTrue(all(row == "" for row in self.term.rows()[5:]))
        self.term.send(b"  My BBS, Inc.  ")
        self.term.wait_row(NAME_ROW, NAME_PROMPT + "  My BBS, Inc.")
        self.assertEqual(self.term.colors(NAME_ROW, 20, 35), {CYAN})
        self.term.send(ENTER)

        self.term.wait_row(12, PATH_ROWS[-1][1])
        self.assert_rows(5, PATH_ROWS)
        self.term.send(b"C:\\Wildcat\\Callinfo.bbs")
        self.term.wait_row(12, "File Path and Name =>C:\\Wildcat\\Callinfo.bbs")
        self.assertEqual(self.term.colors(12, 21, 43), {CYAN})
        self.term.send(ENTER)

        self.assertEqual(self.term.wait_exit(), 0)
        # The closing message stays on the screen after the program has gone, and the terminal's
        # own colours are given back.
        self.assert_rows(13, [CLOSING])
        self.assertEqual(self.term.screen.cursor.attrs.fg, "default")
        self.assert_mode_restored()
        self.assertEqual(self.files(), {
            "board.txt": b"GAP\r\n",
            "NEWSDAWN.cfg": b"  My BBS, Inc.  \r\nC:\\Wildcat\\Callinfo.bbs\r\n",
        })


class Editing(TerminalTestCase):
    def test_editing_keys_and_special_keys_on_the_family_answer(self):
        self.wait_family_question()
        prompt = FAMILY_SCREEN[-1][1]
        steps = [
            (b"9" + BACKSPACE, ""),            # DEL, what most terminals send for Backspace
            (b"x" + CTRL_H, ""),               # Ctrl-H, what others send
            (b"ab" + BACKSPACE, "a"),
            (BACKSPACE + BACKSPACE, ""),        # Backspace on an empty answer does nothing
            (b"\x01\t\x04\x13\x11\x1a\x1c\x00", ""),  # other control keys are ignored
            (b"\x1b[A\x1b[D\x1b[1;5C\x1b[15~\x1bOP\x1b[[A\x1bx", ""),  # arrows, F keys, Alt-x
            (b"2\x1b[3~", "2"),                # Delete is a special key, not Backspace
        ]
        for keys, answer in steps:
            self.term.send(keys)
            self.term.send(b"#")  # a marker, so the screen is known to show the keys' effect
            self.term.wait_row(FAMILY_PROMPT_ROW, prompt + answer + "#")
            self.term.send(BACKSPACE)
            self.term.wait_row(FAMILY_PROMPT_ROW, prompt + answer)

        # Esc alone clears the whole answer, told from a sequence by the pause after it.
        self.term.send(b"xyz")
        self.term.wait_row(FAMILY_PROMPT_ROW, prompt + "2xyz")
        self.term.send(ESC)
        self.term.wait_row(FAMILY_PROMPT_ROW, prompt)
        # Esc twice in a row: both are lone Escs, the second known as one only by the pause after it.
        self.term.send(b"q")
        self.term.wait_row(FAMILY_PROMPT_ROW, prompt + "q")
        self.term.send(ESC + ESC)
        self.term.wait_row(FAMILY_PROMPT_ROW, prompt)
        time.sleep(0.5)
        self.term.send(b"#")
        self.term.wait_row(FAMILY_PROMPT_ROW, prompt + "#")
        self.term.send(BACKSPACE)

        self.term.send(b"1" + ENTER)
        self.term.wait_row(NAME_ROW, NAME_PROMPT.rstrip())
        self.assertEqual(self.files(), {})  # answer 1 writes no board-type file

        # UTF-8 from the terminal: Backspace takes the whole character.
        self.term.send("Café".encode())
        self.term.wait_row(NAME_ROW, NAME_PROMPT + "Café")
        self.term.send(BACKSPACE + b"e" + ENTER)
        self.term.wait_row(12, PATH_ROWS[-1][1])
        self.term.send(b"/bbs/\x1b[Bdoor.sys" + ENTER)
        self.assertEqual(self.term.wait_exit(), 0)
        self.assertEqual(self.files(), {"NEWSDAWN.cfg": b"Cafe\r\n/bbs/door.sys\r\n"})

    def test_long_answer_wraps_erases_across_rows_and_stops_at_126(self):
        self.answer_family(b"1")
        start = len(NAME_PROMPT)           # the answer begins in column 20
        first_row_room = 80 - start        # 60 characters reach the last column

        def shows(first_row, second_row=""):
            self.term.wait_for(lambda: self.term.rows()[NAME_ROW:NAME_ROW + 2]
                               == [(NAME_PROMPT + first_row).rstrip(), second_row], "the answer %r / %r"
                               % (first_row, second_row))

        self.term.send(b"A" * first_row_room)
        shows("A" * first_row_room)
        # The cursor waits in the last column; Backspace erases that column's character.
        self.term.send(BACKSPACE)
        shows("A" * (first_row_room - 1))
        self.term.send(b"BC")
        shows("A" * (first_row_room - 1) + "B", "C")
        self.assertEqual(self.term.colors(NAME_ROW + 1, 0, 0), {CYAN})
        # Back over the start of the second row into the last column of the first.
        self.term.send(BACKSPACE + BACKSPACE)
        shows("A" * (first_row_room - 1))
        self.term.send(b"DE")
        shows("A" * (first_row_room - 1) + "D", "E")
        self.term.send(ESC)
        shows("")
        self.assertEqual((self.term.screen.cursor.y, self.term.screen.cursor.x), (NAME_ROW, start))

        digits = b"0123456789" * 13  # 130 characters: the last four are refused
        self.term.send(digits)
        shows(digits[:first_row_room].decode(), digits[first_row_room:126].decode())
        self.term.send(ENTER)
        self.term.wait_row(NAME_ROW + 2, PATH_ROWS[0][1].rstrip())
        self.term.send(b"p" + ENTER)
        self.assertEqual(self.term.wait_exit(), 0)
        self.assertEqual(self.files(), {"NEWSDAWN.cfg": digits[:126] + b"\r\np\r\n"})


class Endings(TerminalTestCase):
    def test_ctrl_c_at_the_family_question_ends_cleanly(self):
        self.wait_family_question()
        self.term.send(b"4\x03")
        self.assertEqual(self.term.wait_exit(), 0)
        self.assert_mode_restored()
        self.assertEqual(self.files(), {})

    def test_signals_on_the_second_screen_write_nothing(self):
        for name, end in (("Ctrl-C", lambda: self.term.send(b"\x03")),
                          ("SIGTERM", lambda: self.term.process.send_signal(signal.SIGTERM)),
                          ("SIGHUP", lambda: self.term.process.send_signal(signal.SIGHUP))):
            with self.subTest(name):
                self.term.close()
                for leftover in os.listdir(self.folder):
                    os.remove(os.path.join(self.folder, leftover))
                self.term = SetupOnTerminal(self.folder)
                self.answer_family(b"4")
                self.term.send(b"Half a name")
                self.term.wait_row(NAME_ROW, NAME_PROMPT + "Half a name")
                end()
                self.assertEqual(self.term.wait_exit(), 0)
                self.assert_mode_restored()
                self.assertEqual(self.files(), {})

    def test_terminal_hanging_up_ends_as_input_ending_does(self):
        self.answer_family(b"5")
        os.close(self.term.master)
        self.term.master = None
        self.assertEqual(self.term.wait_exit(), 1)
        self.assertEqual(self.files(), {})


if __name__ == "__main__":
    unittest.main()
