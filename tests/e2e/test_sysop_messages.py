"""What the real door tells the sysop who starts it by hand or reads its logs: --help, the usage line
after a bare refusal, a failure that stays on the terminal after the door has ended, and the system log
taking the lines NEWSDAWN.Err cannot."""

import os
import pty
import shutil
import socket
import subprocess
import tempfile
import unittest

from door_harness import DOOR, Tmux, demo_folder, door_exit_status, read_text, run_door_in_tmux, scratch_root

FORMS = ["LOCAL", "CONFIG-FILE", "DROP-FILE", "--check [FOLDER]", "--version", "--help"]


def run(argv, folder, **kwargs):
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    return subprocess.run([DOOR, *argv], cwd=folder, timeout=30, **kwargs)


class HelpAndUsage(unittest.TestCase):
    def test_help_prints_every_form_and_creates_nothing(self):
        folder = demo_folder(with_news=False)
        door = run(["--help"], folder)
        self.assertEqual(door.returncode, 0)
        self.assertEqual(door.stderr, b"")
        text = door.stdout.decode()
        for form in FORMS:
            self.assertIn(form, text)
        self.assertTrue(all(len(line) < 80 for line in text.splitlines()), text)
        self.assertEqual(os.listdir(folder), [])

    def test_anything_but_help_alone_is_the_doors_argument(self):
        for argv in (["--HELP"], ["--help", "x"], [" --help"]):
            with self.subTest(argv=argv):
                folder = demo_folder(with_news=False)
                door = run(argv, folder)
                self.assertEqual((door.returncode, door.stdout), (0, b""))
                self.assertRegex(read_text(os.path.join(folder, "NEWSDAWN.Err")), r"^NEWSDAWN READER ERROR 53 on ")

    def test_a_bare_command_adds_the_usage_line_only_for_a_terminal(self):
        folder = demo_folder(with_news=False)
        piped = run([], folder)
        self.assertEqual((piped.returncode, piped.stdout, piped.stderr),
                         (0, b"\nInvalid command line parameters.\n\n", b""))
        leader, follower = pty.openpty()
        try:
            door = run([], folder, stderr=follower)
            os.close(follower)
            follower = -1
            said = b""
            while True:
                try:
                    chunk = os.read(leader, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                said += chunk
        finally:
            os.close(leader)
            if follower >= 0:
                os.close(follower)
        self.assertEqual((door.returncode, door.stdout), (0, b"\nInvalid command line parameters.\n\n"))
        self.assertEqual(said.replace(b"\r\n", b"\n"),
                         b"Usage: newsdawn LOCAL | CONFIG-FILE | DROP-FILE | --version | --help\n"
                         b"       newsdawn --check [FOLDER] [--user NAME] | --caller-file NAME\n")
        self.assertEqual(os.listdir(folder), [])


class FailureInATerminal(unittest.TestCase):
    def test_a_missing_drop_file_still_says_why_once_the_door_has_ended(self):
        # All three standard streams on the one terminal: before the caller's line is known it may be
        # the caller's, so the log line is not written there, only the trap's words once the door has ended.
        for height in (25, 24):
            with self.subTest(height=height):
                folder = demo_folder(with_news=False)
                tmux = Tmux(folder, width=80, height=height)
                self.addCleanup(tmux.close)
                run_door_in_tmux(tmux, os.path.join(folder, "x", "NODE9", "door32.sys"))
                self.assertEqual(door_exit_status(folder), 0)
                tmux.wait_for("DONE")
                screen = tmux.screen()
                # The trap's own words and the log's name, no path (the line is wider than the screen).
                self.assertIn("newsdawn: Please notify SYSOP, Program failure in NEWSDAWN READER; Error  76; "
                              "the details are in NEWSDAWN.Err\nDONE", screen.replace("\n", "").replace("DONE", "\nDONE"))
                self.assertRegex(read_text(os.path.join(folder, "NEWSDAWN.Err")),
                                 r"^NEWSDAWN READER ERROR 76 on .*/X/NODE9/DOOR32\.SYS: No such file or directory")

    def test_a_session_that_ends_normally_leaves_nothing_behind(self):
        folder = demo_folder()
        tmux = Tmux(folder)
        self.addCleanup(tmux.close)
        run_door_in_tmux(tmux)
        tmux.wait_for("Press [ENTER] to continue...")
        tmux.send("F10")
        self.assertEqual(door_exit_status(folder), 0)
        tmux.wait_for("DONE")
        self.assertNotIn("newsdawn:", tmux.screen())


def can_make_mount_namespaces():
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    return subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0


@unittest.skipUnless(can_make_mount_namespaces(), "needs root and unshare for a /dev/log of the test's own")
class SystemLog(unittest.TestCase):
    """The door in a mount namespace of its own whose /dev holds a null device, a full one and a /dev/log
    that is the test's datagram socket: the system log exactly as syslog daemons receive it, and the
    machine's own /dev untouched."""

    def run_door_with_log(self, folder, argument):
        root = tempfile.mkdtemp(prefix="syslog-", dir=scratch_root())
        log_path = os.path.join(root, "log")
        log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.addCleanup(log.close)
        log.bind(log_path)
        stash = os.path.join(root, "dev")
        os.mkdir(stash)
        script = "\n".join([
            "set -e",
            "mount --rbind /dev %s" % stash,
            "mount -t tmpfs -o size=64k,mode=755 tmpfs /dev",
            "touch /dev/null /dev/full /dev/log",
            "mount --bind %s/null /dev/null" % stash,
            "mount --bind %s/full /dev/full" % stash,
            "mount --bind %s /dev/log" % log_path,
            'cd "$1"',
            'exec "$2" "$3"',
        ])
        door = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", folder, DOOR,
                               argument], stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        log.setblocking(False)
        lines = []
        while True:
            try:
                lines.append(log.recv(65536).decode())
            except BlockingIOError:
                break
        return door, lines

    def test_lines_the_error_log_cannot_take_go_to_the_system_log_in_order(self):
        cases = [
            ("a folder in the log's place", lambda folder: os.mkdir(os.path.join(folder, "NEWSDAWN.Err"))),
            ("a full disk", lambda folder: os.symlink("/dev/full", os.path.join(folder, "NEWSDAWN.Err"))),
        ]
        for what, spoil in cases:
            with self.subTest(what):
                folder = demo_folder(with_news=False)
                with open(os.path.join(folder, "newsdawn.ini"), "w") as f:
                    f.write("[door]\ntelnet = sometimes\nbroken line\ncharset = latin1\n")
                spoil(folder)
                door, lines = self.run_door_with_log(folder, "/srv/none/node9/door32.sys")
                self.assertEqual(door.returncode, 0, door.stderr)
                self.assertEqual(len(lines), 4, lines)
                prefix = r"^<11>\w{3} [ \d]\d \d\d:\d\d:\d\d newsdawn\[\d+\]: %s/NEWSDAWN\.Err could not take this line" % (
                    os.path.realpath(folder))
                # The settings' complaints in the file's order, then the trap's line with the node.
                for line, (number, rest) in zip(lines, [(2, "newsdawn.ini:2: bad value"),
                                                        (2, "newsdawn.ini:3: "),
                                                        (2, "newsdawn.ini:4: bad value"),
                                                        (76, "/srv/NONE/NODE9/DOOR32.SYS: No such file")]):
                    node = r" \(node /SRV/NONE/NODE9/DOOR32\.SYS\)" if number == 76 else ""
                    self.assertRegex(line, prefix + node + r": NEWSDAWN READER ERROR %d on " % number)
                    self.assertIn(rest, line)
                # Standard error, a pipe here, had every line as ever, each followed by the word that the log
                # did not take it: the door went on as it would have.
                said = door.stderr.decode().splitlines()
                self.assertEqual(len(said), 8, door.stderr)
                self.assertEqual(said[1::2], ["newsdawn: the line above could not be written to NEWSDAWN.Err"
                                              " (an ordinary file the door can append to)"] * 4)


if __name__ == "__main__":
    unittest.main()
