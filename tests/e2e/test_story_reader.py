"""The reader's settings on a real pseudo-terminal line with a terminal emulator as the caller: pages as
tall as the caller's screen (page_lines = auto) on terminals that answer the size question and one that
does not, a whole story-viewer session on an 80x50 screen, what a second call marks as seen, and that
the settings left at their defaults send what a door without them sends."""

import os
import re
import shutil
import subprocess
import time
import unittest

from bbs_host import BACK_AT_THE_BBS, Host
from bbs_host import Caller as HostCaller
from door_harness import DOOR, bbs_folder, start_door, stop_door, write_file
from test_caller_charset import BbsScreen, Terminal

TITLE_PROMPT = "] to continue..."
MENU_PROMPT = "Your Choice => "
PAGE_PROMPT = "<Any Key> to Continue -- (Q)uit to Main Menu"
LIST_PROMPT = "Story Number or <Enter> for New -- (N)ext/(P)rev Page -- (Q)uit to Main Menu"
STORY_PROMPT = "<Enter> More -- (N)ext Story -- (P)rev Page -- (L)ist -- (Q)uit to Main Menu"


class SizedTerminal(Terminal):
    """A code page 437 ANSI terminal of the given size; answers=False: one that never answers."""

    def __init__(self, folder, columns, rows, answers=True):
        super().__init__(folder, utf8=False, answers=answers)
        with self.lock:
            self.screen = BbsScreen(columns, rows)
            if answers:
                self.screen.write_process_input = self.answer
            self.stream = self.emulator(self.screen)

    def rows(self):
        return [row.rstrip() for row in self.display()]

    def settled(self, text):
        """The screen once text is on it and nothing more has arrived for a moment."""
        self.shows(text)
        size = -1
        while size != len(self.bytes()):
            size = len(self.bytes())
            time.sleep(0.15)
        return self.rows()


def long_story(lines):
    return "".join("Line %03d of one long story\r\n" % n for n in range(1, lines + 1))


def stories(count, lines):
    """count stories of lines lines each, a blank line between them."""
    return "\r\n".join("STORY %d HEADLINE\r\n" % s
                       + "".join("story %d line %d\r\n" % (s, n) for n in range(2, lines + 1))
                       for s in range(1, count + 1))


class Reader(unittest.TestCase):
    def start(self, settings, columns=80, rows=25, answers=True):
        folder = bbs_folder()
        if settings is not None:
            write_file(folder, "newsdawn.ini", "[door]\r\n" + settings)
        line = SizedTerminal(folder, columns, rows, answers)
        self.addCleanup(line.close)
        door = start_door(folder)
        self.addCleanup(stop_door, door)
        return folder, line, door

    def to_menu(self, line):
        line.shows(TITLE_PROMPT)
        line.send(b"\r")
        line.shows(MENU_PROMPT)

    def leave(self, line, door):
        line.type(b"X\r")
        line.shows("Thanks for using the Newsdawn Door...")
        door.wait(timeout=5)
        self.assertEqual(door.returncode, 0)

    def test_a_page_fills_the_screen_less_the_prompt(self):
        for columns, rows, answers, page in ((80, 25, True, 21), (80, 50, True, 46), (132, 60, True, 56),
                                             (80, 50, False, 21)):
            with self.subTest(columns=columns, rows=rows, answers=answers):
                folder, line, door = self.start("page_lines = auto\r\ncharset = auto\r\n", columns, rows, answers)
                write_file(folder, "headline.nws", long_story(300))
                self.to_menu(line)
                # The title page and the menu keep their art at the top.
                self.assertEqual(line.rows()[0], "         ╔" + "═" * 60 + "╗")
                line.type(b"1\r")
                screen = line.settled(PAGE_PROMPT)
                self.assertEqual(screen[:page], ["Line %03d of one long story" % n for n in range(1, page + 1)])
                self.assertEqual(screen[page:page + 2], ["", PAGE_PROMPT])
                self.assertEqual(screen[page + 2:], [""] * (rows - page - 2))
                # One question for both, asked once.
                self.assertEqual(line.answers[1:], ["\x1b[%d;%dR" % (rows, columns)] if answers else [])
                self.assertEqual(len(line.answers), 2 if answers else 0)
                line.send(b"q")
                line.shows(MENU_PROMPT)
                self.leave(line, door)

    def test_a_whole_story_session_on_a_tall_screen(self):
        folder, line, door = self.start("viewer = stories\r\npage_lines = auto\r\n", 80, 50)
        write_file(folder, "headline.nws", stories(60, 3) + "\r\n" + "LONG ONE\r\n" + long_story(100))
        self.to_menu(line)
        self.assertTrue(line.rows()[1].startswith("         ║  *1 - Headline News!"), line.rows()[1])
        line.type(b"1\r")
        listed = line.settled(LIST_PROMPT)
        self.assertEqual(listed[:46], ["%3d * STORY %d HEADLINE" % (n, n) for n in range(1, 47)])
        self.assertEqual(listed[46:48], ["", LIST_PROMPT])
        line.send(b"n")  # the list's next page: the rest, the long story last
        listed = line.settled("61 * LONG ONE")
        self.assertEqual(listed[:15], ["%3d * STORY %d HEADLINE" % (n, n) for n in range(47, 61)] + [" 61 * LONG ONE"])
        line.type(b"61\r")
        page = line.settled(STORY_PROMPT)
        self.assertEqual(page[0], "LONG ONE")
        self.assertEqual(page[1:46], ["Line %03d of one long story" % n for n in range(1, 46)])
        self.assertEqual(page[46:48], ["", STORY_PROMPT])
        line.send(b" ")
        page = line.settled("Line 091")
        self.assertEqual(page[0], "Line 046 of one long story")
        line.send(b"p")  # back to the story's first page, read again from where it begins
        page = line.settled("LONG ONE")
        self.assertEqual(page[0], "LONG ONE")
        line.send(b"p")  # from a first page, the last page of the story before
        page = line.settled("STORY 60 HEADLINE")
        self.assertEqual(page[:5], ["STORY 60 HEADLINE", "story 60 line 2", "story 60 line 3", "", STORY_PROMPT])
        line.send(b"n")
        line.settled("LONG ONE")
        line.send(b"l")  # the list at the page that holds the story, both opened unmarked now
        listed = line.settled(LIST_PROMPT)
        self.assertEqual(listed[13:15], [" 60   STORY 60 HEADLINE", " 61   LONG ONE"])
        self.assertEqual(listed[0], " 47 * STORY 47 HEADLINE")
        line.send(b"q")
        line.shows(MENU_PROMPT)
        self.leave(line, door)
        # The caller's file, which the sysop finds by the caller's name to forget it, and the lock.
        named = subprocess.run([DOOR, "--caller-file", "john caller"], capture_output=True, text=True, check=True)
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "callers"))),
                         sorted([".lock", os.path.basename(named.stdout.strip())]))
        self.assertTrue(os.path.isfile(os.path.join(folder, named.stdout.strip())))

    def test_a_second_call_marks_what_the_first_opened(self):
        folder, line, door = self.start("viewer = stories\r\n")
        write_file(folder, "headline.nws", stories(2, 2))
        write_file(folder, "sports.nws", "THE GAME\r\nwon\r\n")
        self.to_menu(line)
        line.type(b"14\r")
        line.settled(LIST_PROMPT)
        line.send(b"\r")  # Enter: the first story not seen
        line.settled(STORY_PROMPT)
        line.send(b"q")
        line.shows(MENU_PROMPT)
        self.leave(line, door)
        line.close()
        os.remove(os.path.join(folder, "COM1"))
        # The same caller calls again.
        line = SizedTerminal(folder, 80, 25)
        self.addCleanup(line.close)
        door = start_door(folder)
        self.addCleanup(stop_door, door)
        self.to_menu(line)
        menu = line.rows()
        self.assertIn("  *1 - Headline News!", menu[1])
        self.assertIn("  14 - Sports", menu[9])
        line.type(b"1\r")
        listed = line.settled(LIST_PROMPT)
        self.assertEqual(listed[:2], ["  1 * STORY 1 HEADLINE", "  2 * STORY 2 HEADLINE"])
        line.send(b"q")
        line.shows(MENU_PROMPT)
        self.leave(line, door)

    def test_stories_in_utf8_through_every_kind_of_host_line(self):
        for mode in ("socket", "pty", "pipes"):
            with self.subTest(mode=mode):
                host = Host(mode, settings="[door]\r\nviewer = stories\r\ncharset = utf-8\r\n")
                self.addCleanup(shutil.rmtree, host.folder, True)
                self.addCleanup(host.close)
                write_file(host.folder, "headline.nws", "═ FIRST ═\r\nfirst text\r\n\r\nSECOND\r\ntwo\r\n")
                caller = HostCaller(host.port)
                self.addCleanup(caller.close)
                at = caller.wait_for(TITLE_PROMPT.encode())
                caller.send(b"\r")
                at = caller.wait_for(MENU_PROMPT.encode(), start=at)
                caller.type(b"1\r")
                at = caller.wait_for(LIST_PROMPT.encode(), start=at)
                uncoloured = re.sub(rb"\x1b\[[0-9;]*m", b"", caller.bytes())
                self.assertIn("  1 * ═ FIRST ═\r\n  2 * SECOND\r\n".encode(), uncoloured)
                caller.send(b"2\r\n")
                at = caller.wait_for(STORY_PROMPT.encode(), start=at)
                self.assertIn(b"SECOND", caller.bytes()[-300:])
                caller.send(b"p")  # back into the story before: its one page
                at = caller.wait_for(STORY_PROMPT.encode(), start=at)
                self.assertIn("═ FIRST ═".encode(), caller.bytes()[-300:])
                caller.send(b"q")
                at = caller.wait_for(MENU_PROMPT.encode(), start=at)
                caller.type(b"x\r")
                caller.wait_for(BACK_AT_THE_BBS, start=at)
                self.assertEqual(host.wait_for_door(), 0)
                caller.bytes().decode("utf-8")

    def test_the_settings_at_their_defaults_send_what_a_door_without_them_sends(self):
        streams = []
        for settings in (None, "viewer = pages\r\npage_lines = 21\r\nremember = on\r\n"):
            folder, line, door = self.start(settings)
            self.to_menu(line)
            line.type(b"1\r")
            line.shows(PAGE_PROMPT)
            line.send(b"\r")
            time.sleep(0.3)
            line.send(b"q")
            line.shows(MENU_PROMPT)
            self.leave(line, door)
            self.assertFalse(os.path.exists(os.path.join(folder, "callers")))
            streams.append(line.bytes())
        self.assertEqual(streams[0], streams[1])


if __name__ == "__main__":
    unittest.main()
