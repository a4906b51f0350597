"""The caller's character set on a real pseudo-terminal line: a UTF-8 terminal and a code page 437 one
asked by the door (charset = auto), a terminal that never answers, its caller asked instead (charset =
ask), and UTF-8 typed by the caller; and a
UTF-8 caller asked through each kind of line a host hands over (socket, pseudo-terminal, pipes)."""

import os
import shutil
import signal
import time
import unittest

import pyte

from bbs_host import BACK_AT_THE_BBS, Host
from bbs_host import Caller as HostCaller
from door_harness import ESC, CallerLine, bbs_folder, start_door, stop_door, wait_until, write_file

CLEAR = ESC + b"[2J" + ESC + b"[H"
QUESTION = b"\r\xef\xbb\xbf" + ESC + b"[6n"
ERASE = b"\r" + ESC + b"[K"
TITLE_PROMPT = "] to continue..."
MENU_PROMPT = "Your Choice => "


class BbsScreen(pyte.Screen):
    """An ANSI-BBS terminal's screen: a screen clear also homes the cursor, as such terminals do."""

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2:
            self.cursor_position()


class Terminal(CallerLine):
    """The caller's terminal on the line: every byte from the door is fed to an emulator as it arrives,
    decoded as the terminal's character set, and the emulator's answers (the cursor report) go back
    on the line as a real terminal sends them. answers=False: a terminal that never answers."""

    def __init__(self, folder, utf8, answers=True):
        self.screen = BbsScreen(80, 25)
        self.utf8 = utf8
        self.stream = self.emulator(self.screen)
        self.fed = 0
        self.answers = []
        if answers:
            self.screen.write_process_input = self.answer
        super().__init__(folder)

    def answer(self, text):
        self.answers.append(text)
        os.write(self.master, text.encode("ascii"))

    def emulator(self, screen):
        return pyte.ByteStream(screen) if self.utf8 else pyte.Stream(screen)

    def feed(self, stream, data):
        # Code page 437 is one byte a character: each arrival decodes on its own.
        stream.feed(data if self.utf8 else data.decode("cp437"))

    def _arrived(self):
        self.feed(self.stream, bytes(self.received[self.fed:]))
        self.fed = len(self.received)
        return True

    def shows(self, text, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if any(text in row for row in self.screen.display):
                    return
            time.sleep(0.02)
        raise AssertionError("%r not on the caller's screen:\n%s" % (text, "\n".join(self.display())))

    def display(self):
        with self.lock:
            return list(self.screen.display)

    def replay(self, data):
        """What this terminal shows for the given bytes alone."""
        screen = BbsScreen(80, 25)
        self.feed(self.emulator(screen), data)
        return screen.display


def folder_with_charset(charset, graphics="GR"):
    folder = bbs_folder(graphics=graphics)
    if charset is not None:
        write_file(folder, "newsdawn.ini", "[door]\r\ncharset = %s\r\n" % charset)
    return folder


LOGO_TOP = "  █▄   █ █▀▀▀▀▀ █    █"
PANEL_TOP = "   ┌────────────────────────────┐    ╔══════════════════════════════════════╗"
MENU_TOP = "         ╔" + "═" * 60 + "╗"
MENU_BOTTOM = "         ╚" + "═" * 60 + "╝▒"
MENU_SHADOW = "         " + "▒" * 63


class CallerCharset(unittest.TestCase):
    def start(self, charset, utf8, answers=True, graphics="GR"):
        self.folder = folder_with_charset(charset, graphics)
        self.line = Terminal(self.folder, utf8, answers)
        self.addCleanup(self.line.close)
        self.started = time.monotonic()
        self.door = start_door(self.folder)
        self.addCleanup(stop_door, self.door)
        return self.line

    def whole_session(self, line):
        """Title page and menu drawn right, then the caller leaves."""
        line.shows(TITLE_PROMPT)
        title = line.display()
        self.assertEqual(title[1].rstrip(), LOGO_TOP)
        self.assertEqual(title[12].rstrip(), PANEL_TOP)
        line.send(b"\r")
        line.shows(MENU_PROMPT)
        menu = line.display()
        self.assertEqual(menu[0].rstrip(), MENU_TOP)
        self.assertTrue(menu[1].rstrip().endswith("║▒"), menu[1])
        self.assertEqual(menu[20].rstrip(), MENU_BOTTOM)
        self.assertEqual(menu[21].rstrip(), MENU_SHADOW)
        line.type(b"X\r")
        line.shows("Thanks for using the Newsdawn Door...")
        self.door.wait(timeout=5)
        self.assertEqual(self.door.returncode, 0)

    def question_left_nothing(self, line):
        """The screen as it was just before the title page's clear: the question erased, nothing else."""
        stream = line.bytes()
        asked = stream.index(QUESTION)
        title = stream.index(CLEAR, asked)
        self.assertEqual(stream[asked + len(QUESTION):title], ERASE)
        self.assertEqual([row.strip() for row in line.replay(stream[:title])], [""] * 25)

    def test_a_utf8_terminal_asked_gets_utf8(self):
        line = self.start("auto", utf8=True)
        self.whole_session(line)
        self.question_left_nothing(line)
        stream = line.bytes()
        stream.decode("utf-8")  # the whole stream is UTF-8, question included
        self.assertEqual(len(line.answers), 1)
        self.assertRegex(line.answers[0], r"^\x1b\[2;[12]R$")  # the space drawn zero or one cell wide

    def test_a_code_page_437_terminal_asked_gets_code_page_437(self):
        line = self.start("auto", utf8=False)
        self.whole_session(line)
        self.question_left_nothing(line)
        stream = line.bytes()
        self.assertIn(b"\xc9" + b"\xcd" * 60 + b"\xbb", stream)
        self.assertNotIn("═".encode(), stream)
        self.assertEqual(line.answers, ["\x1b[2;4R"])  # after the three glyphs it drew

    def test_no_answer_means_code_page_437_after_the_wait(self):
        line = self.start("auto", utf8=False, answers=False)
        line.shows(TITLE_PROMPT)
        waited = time.monotonic() - self.started
        self.assertGreaterEqual(waited, 2.0)
        self.assertLess(waited, 8.0)
        self.whole_session(line)
        self.question_left_nothing(line)

    def test_ask_a_caller_whose_terminal_does_not_answer(self):
        for utf8, key in ((True, b"2"), (False, b"1")):
            with self.subTest(utf8=utf8):
                line = self.start("ask", utf8=utf8, answers=False)
                line.shows("Which line shows a box? (1/2)")
                screen = line.display()
                # The box of the terminal's own character set is drawn; the other line is not one.
                boxes = [row.rstrip() for row in screen if row[:1] in "12"]
                self.assertEqual(len(boxes), 2, screen)
                self.assertEqual(boxes[int(key) - 1], key.decode() + "  ┌──┬──┐")
                self.assertNotIn("┌──┬──┐", boxes[2 - int(key)])
                line.send(key)
                self.whole_session(line)
                after = line.bytes().split(b"(1/2) " + key, 1)[1]
                if utf8:
                    after.decode("utf-8")  # everything after the answer
                else:
                    self.assertNotIn("═".encode(), after)

    def test_ask_a_terminal_that_answers_asks_no_caller(self):
        line = self.start("ask", utf8=True)
        self.whole_session(line)
        self.question_left_nothing(line)
        self.assertNotIn(b"Which line", line.bytes())

    def test_cp437_sends_the_bytes_a_door_without_the_setting_sends(self):
        streams = []
        for charset in (None, "cp437"):
            line = self.start(charset, utf8=False)
            self.whole_session(line)
            streams.append(line.bytes())
        self.assertEqual(streams[0], streams[1])
        self.assertNotIn(QUESTION, streams[1])

    def test_a_utf8_caller_asked_through_every_kind_of_host_line(self):
        for mode in ("socket", "pty", "pipes"):
            with self.subTest(mode=mode):
                host = Host(mode, settings="[door]\r\ncharset = auto\r\n")
                self.addCleanup(shutil.rmtree, host.folder, True)
                self.addCleanup(host.close)
                caller = HostCaller(host.port)
                self.addCleanup(caller.close)
                asked = caller.wait_for(QUESTION)
                caller.send(b"\x1b[2;1R")  # a UTF-8 terminal's answer, the space drawn zero cells wide
                at = caller.wait_for(TITLE_PROMPT.encode(), start=asked)
                title = BbsScreen(80, 25)
                pyte.ByteStream(title).feed(caller.bytes()[:at])
                self.assertEqual(title.display[1].rstrip(), LOGO_TOP)
                self.assertEqual(title.display[12].rstrip(), PANEL_TOP)
                caller.send(b"\r")
                at = caller.wait_for(MENU_PROMPT.encode(), start=at)
                menu = BbsScreen(80, 25)
                pyte.ByteStream(menu).feed(caller.bytes()[:at])
                self.assertEqual(menu.display[0].rstrip(), MENU_TOP)
                caller.bytes().decode("utf-8")
                caller.type(b"x\r")
                caller.wait_for(BACK_AT_THE_BBS, start=at)
                self.assertEqual(host.wait_for_door(), 0)

    def test_a_stop_signal_while_the_door_waits_for_the_answer_ends_the_session(self):
        line = self.start("auto", utf8=False, answers=False)
        asked = line.wait_for(QUESTION)
        self.door.send_signal(signal.SIGTERM)
        self.door.wait(timeout=5)
        self.assertEqual(self.door.returncode, 0)
        # The question is taken back: nothing of it stays on the caller's screen.
        wait_until(lambda: len(line.bytes()) > asked, timeout=2)
        self.assertEqual(line.bytes()[asked:], ERASE)
        self.assertEqual(line.slave_termios(), line.termios_before)

    def test_monochrome_is_never_asked(self):
        line = self.start("auto", utf8=False, graphics="NG")
        line.shows(TITLE_PROMPT)
        self.assertNotIn(ESC, line.bytes())

    def test_utf8_typed_whole_and_cut(self):
        line = self.start("utf-8", utf8=True)
        line.shows(TITLE_PROMPT)
        self.assertNotIn(QUESTION, line.bytes())
        # Pasted in one write: one chunk, echoed back in UTF-8.
        line.send("Zoë".encode())
        line.shows("continue...Zoë")
        # The same cut inside the letter: the door waits for the rest of it.
        line.send(" Zo\xc3".encode("latin-1"))
        time.sleep(0.2)
        line.send(b"\xab")
        line.shows("continue...Zoë Zoë")
        line.send(b"\r")
        line.shows(MENU_PROMPT)
        # A menu choice typed as the caller types: key by key, then a letter of two bytes cut in two.
        line.type(b"14")
        line.send(b"\xc3")
        time.sleep(0.2)
        line.send(b"\xa9")
        time.sleep(0.1)
        line.send(b"\x7f\r")
        # "14" and an e-acute cut in two, one character that DEL erases: the choice 14.
        line.shows("(Q)uit to Main Menu")
        with open(os.path.join(self.folder, "sports.nws"), "rb") as f:
            first = f.read().split(b"\r\n")[0].decode("cp437")
        self.assertEqual(line.display()[0].rstrip(), first)


if __name__ == "__main__":
    unittest.main()
