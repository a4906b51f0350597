"""The files the setup program writes, byte for byte, from answers fed as plain lines; replacing
existing files, also under names that differ in letter case; and the endings that write less."""

import os
import select
import subprocess
import tempfile
import time
import unittest

SETUP = os.environ["NEWSDAWN_SETUP"]
FAMILY_TITLE = b"NEWSDAWN SETUP PROGRAM"
SECOND_SCREEN = b"Configuration File Setup"
CLOSING = b"Your NewsDawn.Cfg File Was Created!"


def run_setup(folder, answers, unprivileged=False, arguments=()):
    """unprivileged: as root, setup runs as nobody, for whom permissions still bind."""
    command = [SETUP, *arguments]
    if unprivileged and os.geteuid() == 0:
        command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
    return subprocess.run(command, cwd=folder, input=answers, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=30)


def folder_contents(folder):
    """Every entry of the folder: a file's bytes, or None for a directory."""
    found = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            found[name] = None
        else:
            with open(path, "rb") as f:
                found[name] = f.read()
    return found


def make_files(folder, files):
    for name, content in files.items():
        path = os.path.join(folder, name)
        if content is None:
            os.mkdir(path)
        else:
            with open(path, "wb") as f:
                f.write(content)


class FolderTestCase(unittest.TestCase):
    def setUp(self):
        holder = tempfile.TemporaryDirectory()
        self.addCleanup(holder.cleanup)
        self.folder = holder.name


class AnswerTable(FolderTestCase):
    # (what, answers, board-type file or None, configuration file, family screens drawn)
    CASES = [
        ("family 1 writes no board file", b"1\nMy BBS\nC:\\WILDCAT\\CALLINFO.BBS\n",
         None, b"My BBS\r\nC:\\WILDCAT\\CALLINFO.BBS\r\n", 1),
        ("family 2", b"2\nS\nC:\\SF\\SFDOORS.DAT\n", b"SPITFIRE\r\n", b"S\r\nC:\\SF\\SFDOORS.DAT\r\n", 1),
        ("family 3", b"3\nG\n/bbs/node1/door.sys\n", b"GAP\r\n", b"G\r\n/bbs/node1/door.sys\r\n", 1),
        ("family 4", b"4\nP\nPCBOARD.SYS\n", b"PCB\r\n", b"P\r\nPCBOARD.SYS\r\n", 1),
        ("family 5", b"5\nQ\nDORINFO1.DEF\n", b"QBBS\r\n", b"Q\r\nDORINFO1.DEF\r\n", 1),
        ("1 with blanks, 6, empty and others are asked again",
         b" 1\n1 \n6\n\n0\n11\n3.\n1\nN\nP\n", None, b"N\r\nP\r\n", 8),
        ("empty name and path", b"2\n\n\n", b"SPITFIRE\r\n", b"\r\n\r\n", 1),
        ("blanks and commas kept", b"3\n  My BBS, Inc.  \n  /bbs/door.sys  \n",
         b"GAP\r\n", b"  My BBS, Inc.  \r\n  /bbs/door.sys  \r\n", 1),
        ("CR LF ended lines", b"6\r\n4\r\nName\r\nPath\r\n", b"PCB\r\n", b"Name\r\nPath\r\n", 2),
        ("answers keep 126 characters", b"5\n" + b"n" * 130 + b"\n" + b"p" * 127 + b"\n",
         b"QBBS\r\n", b"n" * 126 + b"\r\n" + b"p" * 126 + b"\r\n", 1),
        # A stray CR or Ctrl-Z would end the line or the file early for the door.
        ("control characters dropped", b"5\nA\x1bB\tC\rD\x00E\x7f\n/p\x1a\n",
         b"QBBS\r\n", b"ABCDE\r\n/p\r\n", 1),
        # The door shows texts in code page 437: UTF-8 is stored so, other bytes as they are.
        ("UTF-8 stored in code page 437", b"1\nCaf\xc3\xa9 \xe2\x95\x90 \xe2\x82\xac \x82\n\xe9\n", None,
         b"Caf\x82 \xcd ? \x82\r\n\xe9\r\n", 1),
    ]

    def test_answers_give_these_files(self):
        for what, answers, board, config, screens in self.CASES:
            with self.subTest(what):
                with tempfile.TemporaryDirectory() as folder:
                    result = run_setup(folder, answers)
                    self.assertEqual(result.returncode, 0)
                    expected = {"NEWSDAWN.cfg": config}
                    if board is not None:
                        expected["board.txt"] = board
                    # Nothing else either: no temporary file is left behind.
                    self.assertEqual(folder_contents(folder), expected)
                    self.assertEqual(result.stdout.count(FAMILY_TITLE), screens)
                    self.assertEqual(result.stdout.count(SECOND_SCREEN), 1)
                    self.assertTrue(result.stdout.endswith(CLOSING + b"\r\n\x1b[0m"))
                    self.assertEqual(result.stderr, b"")


class ExistingFiles(FolderTestCase):
    def test_family_1_leaves_an_earlier_board_file_alone(self):
        make_files(self.folder, {"board.txt": b"SPITFIRE\r\n",
                                 "NEWSDAWN.cfg": b"An older and longer name\r\n/old/path\r\nthird\r\n"})
        board = os.path.join(self.folder, "board.txt")
        os.utime(board, (1_000_000_000, 1_000_000_000))
        before = os.stat(board)

        self.assertEqual(run_setup(self.folder, b"1\nNew\n/p\n").returncode, 0)

        after = os.stat(board)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        self.assertEqual(folder_contents(self.folder), {"board.txt": b"SPITFIRE\r\n",
                                                        "NEWSDAWN.cfg": b"New\r\n/p\r\n"})

    def test_names_differing_in_case_are_replaced_under_their_own_names(self):
        cases = [
            ("one variant of each",
             {"BOARD.TXT": b"QBBS\r\n", "newsdawn.cfg": b"old\r\nold\r\n"},
             {"BOARD.TXT": b"GAP\r\n", "newsdawn.cfg": b"N\r\nP\r\n"}),
            ("first variant in byte order",
             {"Board.txt": b"QBBS\r\n", "BOARD.TXT": b"PCB\r\n", "newsdawn.CFG": b"x", "NewsDawn.cfg": b"y"},
             {"Board.txt": b"QBBS\r\n", "BOARD.TXT": b"GAP\r\n", "newsdawn.CFG": b"x", "NewsDawn.cfg": b"N\r\nP\r\n"}),
            ("the exact name first",
             {"BOARD.TXT": b"PCB\r\n", "board.txt": b"QBBS\r\n", "NEWSDAWN.CFG": b"x", "NEWSDAWN.cfg": b"y"},
             {"BOARD.TXT": b"PCB\r\n", "board.txt": b"GAP\r\n", "NEWSDAWN.CFG": b"x", "NEWSDAWN.cfg": b"N\r\nP\r\n"}),
        ]
        for what, before, after in cases:
            with self.subTest(what):
                with tempfile.TemporaryDirectory() as folder:
                    make_files(folder, before)
                    self.assertEqual(run_setup(folder, b"3\nN\nP\n").returncode, 0)
                    self.assertEqual(folder_contents(folder), after)

    def test_replaced_file_keeps_its_permissions_and_new_file_follows_umask(self):
        # 0604 is no mode the umask 027 can give (that would be 0640), so a replacement that took the
        # umask's mode instead of the old file's shows.
        make_files(self.folder, {"BOARD.TXT": b"PCB\r\n"})
        os.chmod(os.path.join(self.folder, "BOARD.TXT"), 0o604)
        old_mask = os.umask(0o027)
        try:
            self.assertEqual(run_setup(self.folder, b"2\nN\nP\n").returncode, 0)
        finally:
            os.umask(old_mask)
        mode = lambda name: os.stat(os.path.join(self.folder, name)).st_mode & 0o7777
        self.assertEqual(mode("BOARD.TXT"), 0o604)
        self.assertEqual(mode("NEWSDAWN.cfg"), 0o640)  # 0666 less the umask 027


class EarlyEndings(FolderTestCase):
    def test_end_of_input_writes_nothing_and_fails(self):
        # An older board file stays as it was: nothing is written before the last answer.
        cases = [
            ("no answer at all", b"", 1, False),
            ("no answer after an unrecognised one", b"9\n", 2, False),
            ("only the family", b"3\n", 1, True),
            ("the path without its line end", b"3\nName\n/path", 1, True),
        ]
        for what, answers, screens, second_screen in cases:
            with self.subTest(what):
                with tempfile.TemporaryDirectory() as folder:
                    make_files(folder, {"board.txt": b"PCB\r\n"})
                    result = run_setup(folder, answers)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(folder_contents(folder), {"board.txt": b"PCB\r\n"})
                    self.assertEqual(result.stdout.count(FAMILY_TITLE), screens)
                    self.assertEqual(SECOND_SCREEN in result.stdout, second_screen)
                    self.assertNotIn(CLOSING, result.stdout)


class CommandLine(FolderTestCase):
    def test_version_and_help_alone_and_every_other_command_line_refused(self):
        version = run_setup(self.folder, b"", arguments=["--version"])
        self.assertEqual((version.returncode, version.stderr), (0, b""))
        self.assertRegex(version.stdout, rb"^newsdawn-setup \d+\.\d+\.\d+\n$")
        self.assertEqual(run_setup(self.folder, b"", arguments=["-V"]).stdout, version.stdout)
        for option in ("--help", "-h"):
            with self.subTest(option):
                shown = run_setup(self.folder, b"", arguments=[option])
                self.assertEqual((shown.returncode, shown.stderr), (0, b""))
                self.assertTrue(shown.stdout.startswith(b"Usage: newsdawn-setup [--help | --version]\n"))
                self.assertIn(b"--version", shown.stdout)
        # Answers on the input that a dialogue would take: none is read, nothing drawn or written.
        for arguments in (["--version", "x"], ["--help", "--version"], ["--VERSION"], ["-v"], ["--"], [""],
                          ["NEWSDAWN.cfg"]):
            with self.subTest(arguments=arguments):
                refused = run_setup(self.folder, b"3\nName\n/path\n", arguments=arguments)
                self.assertEqual((refused.returncode, refused.stdout), (2, b""))
                self.assertIn(b"Usage: newsdawn-setup [--help | --version]\n", refused.stderr)
                self.assertEqual(folder_contents(self.folder), {})


class WriteFailures(FolderTestCase):
    def assert_stopped_with(self, result, message):
        self.assertEqual(result.returncode, 0)
        self.assertIn(message, result.stdout)
        self.assertNotIn(CLOSING, result.stdout)

    def test_configuration_file_that_is_a_directory_keeps_the_board_file_written_before_it(self):
        make_files(self.folder, {"NEWSDAWN.cfg": None})
        result = run_setup(self.folder, b"3\nName\n/path\n")
        self.assert_stopped_with(result, b"Error writing NEWSDAWN.cfg: error 21 (")
        self.assertEqual(folder_contents(self.folder), {"board.txt": b"GAP\r\n", "NEWSDAWN.cfg": None})

    def test_board_file_that_is_a_directory_stops_before_the_configuration_file(self):
        make_files(self.folder, {"BOARD.TXT": None})
        result = run_setup(self.folder, b"2\nName\n/path\n")
        self.assert_stopped_with(result, b"Error writing BOARD.TXT: error 21 (")
        self.assertEqual(folder_contents(self.folder), {"BOARD.TXT": None})

    def test_read_only_folder(self):
        os.chmod(self.folder, 0o555)
        self.addCleanup(os.chmod, self.folder, 0o755)
        result = run_setup(self.folder, b"4\nName\n/path\n", unprivileged=True)
        self.assert_stopped_with(result, b"Error writing board.txt: error 13 (")
        self.assertEqual(folder_contents(self.folder), {})

    def test_folder_removed_while_the_questions_are_asked(self):
        process = subprocess.Popen([SETUP], cwd=self.folder, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE)
        self.addCleanup(process.kill)
        process.stdin.write(b"1\n")
        process.stdin.flush()
        shown = b""
        deadline = time.monotonic() + 10
        while b"Enter name of BBS : " not in shown:
            self.assertLess(time.monotonic(), deadline, "the second screen did not come")
            if select.select([process.stdout], [], [], 0.1)[0]:
                shown += os.read(process.stdout.fileno(), 65536)
        os.rmdir(self.folder)
        os.mkdir(self.folder)  # a new folder of that name is not the program's folder

        out, _ = process.communicate(b"Name\n/path\n", timeout=10)
        self.assertEqual(process.returncode, 0)
        self.assertIn(b"Error writing NEWSDAWN.cfg: error 2 (", out)
        self.assertNotIn(CLOSING, out)
        self.assertEqual(folder_contents(self.folder), {})


if __name__ == "__main__":
    unittest.main()
