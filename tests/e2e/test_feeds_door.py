"""Files the feed tool writes, paged by the real door to a caller: a page break at each story, and
several doors paging a file the tool replaces again and again see only whole files."""

import os
import re
import subprocess
import threading
import unittest

from door_harness import ESC, CallerLine, bbs_folder, door_sys, render, start_door, stop_door, wait_until, write_file
from feed_server import FEEDS, FeedServer, check_news_file

CLEAR = ESC + b"[2J" + ESC + b"[H"
PROMPT = b"(Q)uit to Main Menu"
MENU = b"Your Choice => "


def rss(title, stories, lines_each):
    items = []
    for n in range(stories):
        paragraphs = "".join("&lt;p&gt;%s story %d, paragraph %d: some words to fill a line.&lt;/p&gt;" % (title, n, p)
                             for p in range(lines_each))
        items.append("<item><title>%s story %d</title><link>http://door.example/%s/%d</link><guid>%s-%d</guid>"
                     "<pubDate>Tue, 22 Dec 2026 %02d:00:00 GMT</pubDate><description>%s</description></item>"
                     % (title, n, title, n, title, n, 20 - n, paragraphs))
    return ('<?xml version="1.0"?><rss version="2.0"><channel><title>%s Wire</title>%s</channel></rss>'
            % (title, "".join(items))).encode()


def run_tool(folder):
    return subprocess.run([FEEDS, "-C", folder], capture_output=True, timeout=60)


def view_category(line, at, answer=b"1\r"):
    """Chooses a category at the menu and answers every page prompt until the menu is back; returns
    the bytes of the viewing and the position after the menu's prompt."""
    line.type(answer)
    start = at
    while True:
        def arrived():
            data = line.bytes()
            p, m = data.find(PROMPT, at), data.find(MENU, at)
            return (p, m) if p >= 0 or m >= 0 else None
        found = wait_until(arrived, timeout=20)
        if not found:
            raise AssertionError("the door stopped: %r" % line.bytes()[-300:])
        p, m = found
        if m >= 0 and (p < 0 or m < p):
            return line.bytes()[start:m], m + len(MENU)
        at = p + len(PROMPT)
        line.send(b" ")


class DoorPagesFeeds(unittest.TestCase):
    def setUp(self):
        self.server = FeedServer()
        self.addCleanup(self.server.close)

    def start_door(self, folder, node=1):
        # Each node has its own drop file and line (COM1, COM2, ...) in the one door folder.
        if node > 1:
            write_file(folder, "node%d.cfg" % node, "Night Owl BBS\r\n%s\r\n" % os.path.join(folder, "door%d.sys" % node))
            write_file(folder, "door%d.sys" % node, door_sys(port="COM%d:" % node))
        line = CallerLine(folder, link_name="COM%d" % node)
        self.addCleanup(line.close)
        door = start_door(folder, os.path.join(folder, "node%d.cfg" % node).upper() if node > 1 else None)
        self.addCleanup(stop_door, door)
        at = line.wait_for(b"] to continue...")
        line.send(b"\r")
        return line, line.wait_for(MENU, start=at)

    def test_each_story_starts_on_its_own_page(self):
        folder = bbs_folder(graphics="GR")
        self.server.alternates["five"] = rss("Five", 5, 3)
        with open(os.path.join(folder, "newsdawn.ini"), "w") as f:
            f.write("[feeds]\nheadline = %s\n" % self.server.url("/alternate/five"))
        self.assertEqual(run_tool(folder).returncode, 0)
        with open(os.path.join(folder, "headline.nws"), "rb") as f:
            stories = check_news_file(self, f.read())
        line, at = self.start_door(folder)
        viewing, at = view_category(line, at)
        # One page per story: the first after the viewer's clear, each next one after a story break's
        # clear, which shows the break's empty line at the top and the story's headline below it.
        pages = viewing.split(CLEAR)[1:-1]  # the last clear is the menu's
        self.assertEqual(len(pages), len(stories))
        for n, (page, story) in enumerate(zip(pages, stories)):
            screen = render(CLEAR + page)
            rows = [row.rstrip() for row in screen.display]
            top = 0 if n == 0 else 1
            if n > 0:
                self.assertEqual(rows[0], "")
            self.assertEqual(rows[top:top + len(story)], story)
            self.assertEqual(page.count(PROMPT), 1)

    def test_doors_paging_a_file_the_tool_keeps_replacing_see_whole_files(self):
        folder = bbs_folder(graphics="GR")
        self.server.alternates["A"] = rss("Alpha", 6, 12)
        self.server.alternates["B"] = rss("Beta", 4, 20)
        with open(os.path.join(folder, "newsdawn.ini"), "w") as f:
            f.write("[feeds]\nheadline = %s\n" % self.server.url("/alternate/A,B"))
        self.assertEqual(run_tool(folder).returncode, 0)
        versions = {}
        for name in ("A", "B"):
            with open(os.path.join(folder, "headline.nws"), "rb") as f:
                data = f.read()
            versions[b"Alpha" if b"Alpha" in data else b"Beta"] = data
            self.assertEqual(run_tool(folder).returncode, 0)
        self.assertEqual(len(versions), 2)

        doors = [self.start_door(folder, node) for node in (1, 2, 3)]
        stop = threading.Event()
        runs = []

        def replace_again_and_again():
            while not stop.is_set():
                runs.append(run_tool(folder).returncode)

        writer = threading.Thread(target=replace_again_and_again)
        writer.start()
        try:
            results = [None] * len(doors)

            def page(i):
                # Views until this door has met both versions; each next view only after the tool has
                # replaced the file again, so that a slow tool on a busy machine cannot make every view
                # fall inside one version.
                line, at = doors[i]
                views, kinds = [], set()
                while len(views) < 12 and len(kinds) < 2:
                    replaced = len(runs)
                    viewing, at = view_category(line, at)
                    views.append(viewing)
                    kinds.add(b"Alpha" in viewing)
                    if not wait_until(lambda: len(runs) > replaced, timeout=20):
                        break
                results[i] = views

            readers = [threading.Thread(target=page, args=(i,)) for i in range(len(doors))]
            for r in readers:
                r.start()
            for r in readers:
                r.join(timeout=120)
        finally:
            stop.set()
            writer.join()
        self.assertTrue(runs and all(status == 0 for status in runs), runs)
        self.assertGreater(len(runs), 2)
        for views in results:
            self.assertIsNotNone(views)
            for viewing in views:
                # The text lines the caller got, in order, equal one version's lines exactly.
                text = re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", viewing[viewing.find(CLEAR):viewing.rfind(CLEAR)])  # up to the menu
                shown = [l for l in text.split(b"\r\n") if l.strip() and PROMPT not in l]
                which = b"Alpha" if b"Alpha" in viewing else b"Beta"
                expected = [l for l in versions[which].split(b"\r\n") if l]
                self.assertEqual(shown, expected)
        for views in results:
            seen_here = {b"Alpha" in viewing for viewing in views}
            self.assertEqual(len(seen_here), 2, "every door met both versions: the file did change under it")


if __name__ == "__main__":
    unittest.main()
