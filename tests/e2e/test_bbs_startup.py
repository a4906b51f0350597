"""The real door started by a BBS in a real terminal (tmux): the upper-cased configuration path finds
the mixed-case files, a drop file reporting a local call gives a console-only session, a missing drop
file ends in the error trap, and a board type with a trailing blank reads a CALLINFO.BBS."""

import os
import shutil
import unittest

from door_harness import DOOR, Tmux, demo_folder, read_bytes, read_text, wait_until


def write(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("cp437"))


def numbered_lines(lines, count):
    """A text drop file of count CR LF lines, the given ones (by line number) filled in."""
    return "".join(lines.get(n, "") + "\r\n" for n in range(1, count + 1))


class StartedByABbs(unittest.TestCase):
    def setUp(self):
        self.root = demo_folder(with_news=False)
        # The door's directory, in mixed case; the BBS passes its path upper-cased.
        self.folder = os.path.join(self.root, "Doors", "NewsDawn")
        os.makedirs(self.folder)
        self.tmux = Tmux(self.folder)

    def tearDown(self):
        self.tmux.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def configure(self, board_type, drop_name, drop_text=None):
        write(os.path.join(self.folder, "NewsDawn.cfg"),
              "Night Owl BBS\r\n%s\r\n" % os.path.join(self.folder, drop_name).upper().replace("/", "\\"))
        if board_type is not None:
            write(os.path.join(self.folder, "board.txt"), board_type + "\r\n")
        if drop_text is not None:
            write(os.path.join(self.folder, drop_name), drop_text)

    def start_door(self):
        self.exit_file = os.path.join(self.folder, "exit.txt")
        argument = os.path.join(self.folder, "NewsDawn.cfg").upper()
        self.tmux.type("sh -c '%s %s; echo EXIT=$? > exit.txt'" % (DOOR, argument))
        self.tmux.send("Enter")

    def exit_status(self):
        if not wait_until(lambda: os.path.exists(self.exit_file) and read_text(self.exit_file).strip(),
                          timeout=5):
            self.fail("the door did not end:\n" + self.tmux.screen())
        return read_text(self.exit_file).strip()

    def status_row(self):
        return self.tmux.screen_lines()[23]

    def test_a_local_call_in_door_sys_gives_a_console_only_session(self):
        self.configure("GAP", "Door.Sys",
                       numbered_lines({1: "COM0:", 10: "  Ann Caller  ", 19: "30", 20: "GR"}, 52))
        self.start_door()
        self.tmux.wait_for("Press [ENTER] to continue...", timeout=5)
        row = self.status_row()
        self.assertEqual(row[1:11], "Ann Caller")
        self.assertEqual(row[59:66], "{Local}")
        self.assertEqual(row[75:].rstrip(), " 28")
        self.assertIn("[F10]=Return to BBS", self.tmux.screen_lines()[24])

        self.tmux.send("F10")
        self.tmux.wait_for("Sysop has requested that you return to Night Owl BBS", timeout=5)
        self.assertEqual(self.exit_status(), "EXIT=0")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "NEWSDAWN.Err")))

    def test_files_written_by_a_linux_editor_read_as_their_dos_twins(self):
        # Every file with LF line ends, as nano or echo write them: the configuration file, the
        # board-type file, the drop file and a news file, which is paged as its CR LF twin would be.
        self.configure("GAP", "Door.Sys",
                       numbered_lines({1: "COM0:", 10: "Ann Caller", 19: "30", 20: "GR"}, 52).replace("\r\n", "\n"))
        for name in ("NewsDawn.cfg", "board.txt"):
            path = os.path.join(self.folder, name)
            write(path, read_text(path).replace("\r\n", "\n"))
        news = "".join("Story line %d\n" % n for n in range(1, 31))
        write(os.path.join(self.folder, "headline.nws"), news)
        self.start_door()
        self.tmux.wait_for("Press [ENTER] to continue...", timeout=5)
        self.assertEqual(self.status_row()[1:11], "Ann Caller")
        self.tmux.send("Enter")
        self.tmux.wait_for("Your Choice =>", timeout=5)
        self.tmux.type("1")
        self.tmux.send("Enter")
        self.tmux.wait_for("<Any Key> to Continue", timeout=5)
        page = self.tmux.screen_lines()
        self.assertEqual([line.rstrip() for line in page[:21]], ["Story line %d" % n for n in range(1, 22)])
        self.tmux.send("F10")
        self.tmux.wait_for("Sysop has requested that you return to Night Owl BBS", timeout=5)
        self.assertEqual(self.exit_status(), "EXIT=0")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "NEWSDAWN.Err")))

    def test_a_missing_drop_file_ends_in_the_error_trap_with_one_log_line(self):
        self.configure("GAP", "Door.Sys")
        self.start_door()
        self.tmux.wait_for("Error  53", timeout=5)
        screen = self.tmux.screen()
        self.assertIn("File not found\nPlease notify SYSOP, Program failure in NEWSDAWN READER\nError  53",
                      screen)
        self.assertEqual(self.exit_status(), "EXIT=0")
        self.assertRegex(read_bytes(os.path.join(self.folder, "NEWSDAWN.Err")),
                         rb"\ANEWSDAWN READER ERROR 53 on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d: /[^\r\n]*/DOOR\.SYS: "
                         rb"No such file or directory\r\n\Z")

    def test_a_board_type_with_a_trailing_blank_reads_callinfo_bbs(self):
        # Read as DOOR.SYS this file would name a remote port "CAL CALLER"; as CALLINFO.BBS it is a
        # local call by CAL CALLER with 45 minutes.
        self.configure("GAP ", "CallInfo.Bbs",
                       numbered_lines({1: " CAL CALLER ", 5: "45", 6: "MONO", 28: "LOCAL", 29: "COM1"}, 40))
        self.start_door()
        self.tmux.wait_for("Press [ENTER] to continue...", timeout=5)
        row = self.status_row()
        self.assertEqual(row[1:11], "CAL CALLER")
        self.assertEqual(row[59:66], "{Local}")
        self.assertEqual(row[75:].rstrip(), " 43")
        self.tmux.send("F10")
        self.assertEqual(self.exit_status(), "EXIT=0")


if __name__ == "__main__":
    unittest.main()
