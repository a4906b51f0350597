"""newsdawn --check on real door folders: what it finds line by line and its exit status, that it
changes nothing, the BBS user's access with --user (as nobody when the suite runs as root), the feed
tool's files, and the command-line rule that leaves a configuration file named --check to the door."""

import fcntl
import grp
import os
import shutil
import subprocess
import unittest

from door_harness import DOOR, bbs_folder, read_bytes, write_file
from feed_server import FEEDS, FIXTURES


def check(*args, cwd=None):
    result = subprocess.run([DOOR, "--check", *args], cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=30)
    return result.returncode, result.stdout.decode("utf-8", "replace").splitlines(), result.stderr


def snapshot(folder):
    """Every entry below the folder with its bytes, mode and times: what the check must leave alone."""
    seen = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            st = os.lstat(path)
            data = read_bytes(path) if os.path.isfile(path) and not os.path.islink(path) else None
            seen[os.path.relpath(path, folder)] = (st.st_mode, st.st_uid, st.st_mtime_ns, data)
    st = os.stat(folder)
    seen["."] = (st.st_mode, st.st_mtime_ns)
    return seen


class FolderCheck(unittest.TestCase):
    def folder(self):
        folder = bbs_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def lines_with(self, lines, words):
        return [line for line in lines if words in line]

    def test_a_board_set_up_as_the_readme_says_would_run_and_is_left_as_it_was(self):
        folder = self.folder()
        before = snapshot(folder)
        status, lines, _ = check(folder)
        self.assertEqual(status, 0, "\n".join(lines))
        self.assertEqual(snapshot(folder), before)
        self.assertFalse(os.path.exists(os.path.join(folder, "NEWSDAWN.Err")))
        self.assertRegex(lines[-1], r"^\d+ findings: \d+ ok, 0 to look at, 0 that stop the door; the door would run$")
        self.assertIn('ok    newsdawn.cfg: the BBS "Night Owl BBS", the drop file "%s/door.sys" (line ends CR LF)'
                      % folder, lines)
        self.assertIn("ok    board.txt: GAP, the drop file read as DOOR.SYS", lines)
        self.assertEqual(len([line for line in lines if line.startswith("ok    ") and ".nws: " in line]), 19)
        self.assertIn("ok    bonus.nws: empty, choosing 4 (Bonus) shows an empty page", lines)
        self.assertTrue(any(line.startswith("ok    sports.nws: 2,819 bytes, 53 lines, line ends CR LF, longest line 76 "
                                            "columns, code page 437") for line in lines), lines)
        # The current directory is the folder when none is named, as for the door itself.
        self.assertEqual(check(cwd=folder)[1], lines)

    def test_what_each_mistake_is_called_and_whether_the_door_would_run(self):
        cases = [  # (what, files written into a good folder, the line's start, words in it, exit status)
            ("a configuration file of one line", {"newsdawn.cfg": b"Night Owl BBS\r\n"},
             "STOP  ", "newsdawn.cfg has fewer than two lines as the door reads them (error 62", 1),
            ("an empty board.txt", {"board.txt": b""}, "STOP  ", "board.txt is empty", 1),
            ("a drive letter", {"newsdawn.cfg": b"Night Owl BBS\r\nC:\\GAP\\DOOR.SYS\r\n"},
             "STOP  ", "starts with a drive letter", 1),
            ("a file on the way to the drop file", {"newsdawn.cfg": b"X\r\n./board.txt/door.sys\r\n"},
             "STOP  ", "cannot be a path here (error 76", 1),
            ("a node folder not there yet", {"newsdawn.cfg": b"X\r\n/nonexistent/node1/door.sys\r\n"},
             "look  ", "is not there now", 0),
            ("a drop file of another family", {"newsdawn.cfg": b"X\r\nDOOR32.SYS\r\n"},
             "look  ", "names a DOOR32.SYS but board.txt makes the door read it as DOOR.SYS", 0),
            ("a DOOR32.SYS, which newsdawn-setup has no answer for", {"newsdawn.cfg": b"X\r\nDOOR32.SYS\r\n"},
             "look  ", "as DOOR.SYS: write DOOR32 into board.txt (newsdawn-setup has no answer for it), or name", 0),
            ("an unknown board type", {"board.txt": b"GAP \r\n"}, "look  ", 'says "GAP ", which is no board type', 0),
            ("a settings line the door cannot use", {"newsdawn.ini": b"[door]\r\ncharset = latin1\r\n"},
             "look  ", './newsdawn.ini:2: bad value "latin1" for charset, default used; correct it', 0),
            ("a news file in UTF-8", {"news.nws": "Café in Zürich\r\n".encode()}, "look  ",
             "news.nws: written in UTF-8 (2 characters of several bytes)", 0),
            ("long lines", {"legal.nws": b"x" * 100 + b"\r\n" + b"y" * 80 + b"\n"}, "look  ",
             "legal.nws: 2 lines are longer than 79 columns (line 1 has 100)", 0),
            ("control bytes", {"trends.nws": b"one\r\ntwo\x07\r\n"}, "look  ",
             "1 control byte (the first on line 2)", 0),
            ("text after a Ctrl-Z", {"travel.nws": b"shown\r\n\x1ahidden\r\n"}, "look  ",
             "a Ctrl-Z after byte 7 ends the file for the door: the 8 bytes after it are never shown", 0),
            ("an earlier feed tool's lock file", {".newsdawn-feeds.lock": b""}, "look  ",
             ".newsdawn-feeds.lock (owner", 0),
            ("an error log that is a folder", {"NEWSDAWN.Err/x": b""}, "look  ", "NEWSDAWN.Err is not an ordinary file", 0),
            ("a callers entry that is no folder", {"callers": b""}, "look  ", "callers/ is not a folder", 0),
            ("callers/ as the door keeps it", {"callers/0a1b": b"", "callers/2c3d": b""}, "ok    ", "callers/: 2 entries", 0),
        ]
        for what, files, start, words, status in cases:
            with self.subTest(what):
                folder = self.folder()
                for name, data in files.items():
                    os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                    with open(os.path.join(folder, name), "wb") as f:
                        f.write(data)
                got, lines, _ = check(folder)
                found = self.lines_with(lines, words)
                self.assertEqual(len(found), 1, "\n".join(lines))
                self.assertTrue(found[0].startswith(start), found[0])
                self.assertEqual(got, status, "\n".join(lines))
                self.assertTrue(lines[-1].endswith("would run" if status == 0 else "would not run"), lines[-1])

    def test_line_ends_as_found_and_missing_news(self):
        folder = self.folder()
        write_file(folder, "health.nws", "one\ntwo\n")
        write_file(folder, "insure.nws", "one\r\ntwo\nthree\r\n")
        os.remove(os.path.join(folder, "weather.nws"))
        status, lines, _ = check(folder)
        self.assertEqual(status, 0)
        self.assertIn("ok    health.nws: 8 bytes, 2 lines, line ends LF, longest line 3 columns, code page 437", lines)
        self.assertTrue(any(line.startswith("ok    insure.nws: ") and "line ends mixed (2 CR LF, 1 LF)" in line
                            for line in lines), lines)
        self.assertEqual(self.lines_with(lines, "health.nws"), [lines[lines.index(
            "ok    health.nws: 8 bytes, 2 lines, line ends LF, longest line 3 columns, code page 437")]])
        self.assertIn("look  weather.nws is missing: choosing 19 (Weather) ends the call with error 53; put the file "
                      "there, or list feeds under [feeds] and run newsdawn-feeds", lines)
        for name in os.listdir(folder):
            if name.endswith(".nws"):
                os.remove(os.path.join(folder, name))
        lines = check(folder)[1]
        self.assertEqual(len(self.lines_with(lines, "missing")), 0)
        self.assertEqual(len(self.lines_with(lines, "no news file here")), 1)

    def test_the_story_viewer_shows_a_missing_or_empty_news_file_as_no_stories(self):
        folder = self.folder()
        write_file(folder, "newsdawn.ini", "[door]\nviewer = stories\npage_lines = auto\nremember = off\n")
        os.remove(os.path.join(folder, "weather.nws"))
        status, lines, _ = check(folder)
        self.assertEqual(status, 0)
        self.assertIn("ok    newsdawn.ini: [door] charset = cp437, telnet = on, viewer = stories, page_lines = auto, "
                      "remember = off; [feeds] 0 lines (newsdawn-feeds -n shows what they fetch)", lines)
        self.assertIn('look  weather.nws is missing: choosing 19 (Weather) shows "No stories in this category today." '
                      "and logs error 53; put the file there, or list feeds under [feeds] and run newsdawn-feeds", lines)
        self.assertIn('ok    bonus.nws: empty, choosing 4 (Bonus) shows "No stories in this category today."', lines)

    def test_the_feed_tools_state_as_a_run_leaves_it(self):
        folder = self.folder()
        write_file(folder, "newsdawn.ini", "[feeds]\nheadline = file://%s\n" % os.path.abspath(os.path.join(FIXTURES, "rss2.xml")))
        self.assertIn("look  no newsdawn-feeds.state: newsdawn-feeds has not run here yet; run it, or enable its timer",
                      check(folder)[1])
        run = subprocess.run([FEEDS, "-C", folder], capture_output=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        status, lines, _ = check(folder)
        self.assertEqual(status, 0)
        self.assertEqual(len([line for line in lines if line.startswith("ok    newsdawn-feeds.state: each feed's "
                                                                         "last answer and stories, last written")]), 1)
        self.assertIn("[feeds] 1 line", "\n".join(lines))
        self.assertEqual(self.lines_with(lines, "at work"), [])
        # A run at work holds the folder's lock.
        held = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(held, fcntl.LOCK_EX)
            lines = check(folder)[1]
        finally:
            os.close(held)
        self.assertIn("ok    a newsdawn-feeds run is at work in the folder now (process %d)" % os.getpid(), lines)
        # A state only its owner may read, in a folder its group writes (the package's timer runs there).
        os.chmod(folder, 0o2775)
        os.chmod(os.path.join(folder, "newsdawn-feeds.state"), 0o600)
        group = grp.getgrgid(os.stat(folder).st_gid).gr_name
        self.assertIn("look  newsdawn-feeds.state: the folder's group %s cannot read it, so a run of its timer loses "
                      "each feed's last answer and stories; chgrp %s newsdawn-feeds.state and chmod g+r "
                      "newsdawn-feeds.state" % (group, group), check(folder)[1])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to look at another user's access")
    def test_the_bbs_users_access_with_user(self):
        folder = self.folder()
        os.chmod(folder, 0o755)
        status, lines, _ = check(folder, "--user", "nobody")
        self.assertEqual(status, 0)
        self.assertEqual(len(self.lines_with(lines, "look  nobody cannot make NEWSDAWN.Err in the folder")), 1)
        # As the host guide sets it up: the folder the BBS user's group's, set-group-ID, group-writable.
        os.chown(folder, -1, grp.getgrnam("nogroup").gr_gid)
        os.chmod(folder, 0o2775)
        os.chmod(os.path.join(folder, "sports.nws"), 0o600)
        status, lines, _ = check(folder, "--user", "nobody")
        self.assertEqual(self.lines_with(lines, "cannot make NEWSDAWN.Err"), [])
        self.assertEqual(len(self.lines_with(lines, "look  nobody cannot read sports.nws")), 1)
        os.chmod(os.path.join(folder, "newsdawn.cfg"), 0o600)
        status, lines, _ = check(folder, "--user", "nobody")
        self.assertEqual(status, 1)
        self.assertEqual(len(self.lines_with(lines, "STOP  nobody cannot read newsdawn.cfg")), 1)
        # A folder on the way that the user may not pass.
        outer = os.path.dirname(folder)
        inner = os.path.join(outer, "private-%d" % os.getpid())
        os.mkdir(inner, 0o700)
        self.addCleanup(shutil.rmtree, inner, True)
        moved = os.path.join(inner, "door")
        shutil.copytree(folder, moved)
        status, lines, _ = check("--user", "nobody", moved)  # in either order
        self.assertEqual(status, 1)
        self.assertEqual(len(self.lines_with(lines, "STOP  nobody cannot pass through " + inner)), 1)
        status, lines, _ = check(moved, "--user", "no-such-user-here")
        self.assertEqual(status, 1)
        self.assertIn('STOP  --user "no-such-user-here": no such user here', lines[0])

    def test_the_command_line_rule(self):
        folder = self.folder()
        for args in (["a", "b"], ["--user"], [folder, "--user"], [folder, "--user", "x", "y"],
                     ["--user", "x", "--user", "y"], [""]):
            with self.subTest(args=args):
                status, lines, stderr = check(*args)
                self.assertEqual(status, 2)
                self.assertEqual(lines, [])
                self.assertEqual(stderr, b"Usage: newsdawn --check [FOLDER] [--user NAME]\n")
        for where, words in (("/nonexistent/door", 'STOP  folder "/nonexistent/door": No such file or directory'),
                             (os.path.join(folder, "board.txt"), "STOP  %s/board.txt is not a folder" % folder)):
            status, lines, _ = check(where)
            self.assertEqual(status, 1)
            self.assertTrue(lines[0].startswith(words), lines)
            self.assertTrue(lines[-1].endswith("the door would not run"), lines)
        # A configuration file really named --check still opens, as ./--check: the door runs with it and
        # fails at its drop file, which the log names.
        write_file(folder, "--check", "Night Owl BBS\r\n%s/missing.sys\r\n" % folder)
        door = subprocess.run([DOOR, "./--check"], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(door.returncode, 0)
        self.assertIn(b"ERROR 53", read_bytes(os.path.join(folder, "NEWSDAWN.Err")))
        self.assertIn(b"MISSING.SYS", read_bytes(os.path.join(folder, "NEWSDAWN.Err")).upper())


if __name__ == "__main__":
    unittest.main()
