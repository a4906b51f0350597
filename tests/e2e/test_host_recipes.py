"""The recipes of docs/hosts.md for a board without a BBS host, run as the guide gives them: the
example wrapper behind socket activation (the caller's socket on standard I/O), behind inetutils
telnetd -E (a pseudo-terminal), and behind socat (the socket itself, or a pseudo-terminal). The
listener runs as the BBS's user (nobody, when the suite runs as root) on a door folder set up with the
permissions the guide names. The caller is inetutils telnet in tmux, in character mode and in line mode:
where no telnet server negotiates, a line-mode client sends a whole line, "14" CR LF, in one packet."""

import grp
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from bbs_host import Caller
from door_harness import DOOR, SOURCE, Tmux, demo_folder, read_bytes, scratch_root, wait_until

WRAPPER = os.path.abspath(os.path.join(SOURCE, "packaging", "examples", "newsdawn-wrapper"))
TELNETD = "/usr/sbin/telnetd"


def socket_activation(port, nodes, command):
    # It passes on only the environment it is given here; TMPDIR says where the wrapper makes node folders.
    return ["systemd-socket-activate", "--listen=127.0.0.1:%d" % port, "--accept", "--inetd",
            "--setenv=TMPDIR=" + nodes] + command


def socat(port, exec_options):
    return ["socat", "TCP-LISTEN:%d,bind=127.0.0.1,reuseaddr,fork" % port, "EXEC:%s" % exec_options]


# name: (the listener's command line for a port, a door folder and a place for node folders, whether a
# telnet server negotiates). socat passes its own environment on.
RECIPES = {
    "socket activation": (lambda port, folder, nodes: socket_activation(port, nodes, [WRAPPER, folder]), False),
    # telnetd gives its login program a fresh environment: the node folders' place is on its command line.
    "telnetd": (lambda port, folder, nodes: socket_activation(
        port, nodes, [TELNETD, "-h", "-E", "/usr/bin/env TMPDIR=%s %s %s" % (nodes, WRAPPER, folder)]), True),
    "socat socket": (lambda port, folder, nodes: socat(port, "%s %s,nofork" % (WRAPPER, folder)), False),
    "socat pty": (lambda port, folder, nodes: socat(port, "%s %s,pty,setsid,ctty,raw,echo=0" % (WRAPPER, folder)),
                  False),
}


def bbs_user():
    """The command prefix that runs the listener as the BBS's user: nobody under root, else oneself."""
    if os.geteuid() != 0:
        return [], os.getgid()
    return (["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"], grp.getgrnam("nogroup").gr_gid)


def listening(port):
    """Whether something listens on 127.0.0.1:port, read from the kernel's table: a probe connection
    would be a caller, and start a door."""
    wanted = "0100007F:%04X" % port
    with open("/proc/net/tcp") as table:
        return any(row.split()[1] == wanted and row.split()[3] == "0A" for row in list(table)[1:])


def doors_in(folder):
    """The doors running with folder as their current directory."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/comm" % pid) as comm:
                if comm.read().strip() != "newsdawn":
                    continue
            if os.path.realpath(os.readlink("/proc/%s/cwd" % pid)) == os.path.realpath(folder):
                found.append(int(pid))
        except OSError:
            continue  # gone meanwhile, or not ours to look at
    return found


class Recipe(unittest.TestCase):
    def door_folder(self):
        """A door folder as the guide sets it up: the door linked in, the news readable, the folder
        writable for the BBS user's group (the error log is made there); and a place of the test's own
        for the wrapper's node folders."""
        prefix, group = bbs_user()
        self.prefix = prefix
        folder = demo_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        os.symlink(os.path.abspath(DOOR), os.path.join(folder, "newsdawn"))
        os.chown(folder, -1, group)
        os.chmod(folder, 0o2775)
        for name in os.listdir(folder):
            if name.endswith(".nws"):
                os.chmod(os.path.join(folder, name), 0o644)
        self.nodes = tempfile.mkdtemp(prefix="nodes-", dir=scratch_root())
        os.chmod(self.nodes, 0o1777)
        return folder

    def start_listener(self, recipe, folder):
        command, _ = RECIPES[recipe]
        log = open(os.path.join(scratch_root(), "listener-%s.log" % os.path.basename(folder)), "wb")
        self.addCleanup(log.close)
        self.listener_log = log.name
        environment = dict(os.environ, TMPDIR=self.nodes)
        for _ in range(5):
            probe = socket.socket()
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
            probe.close()
            listener = subprocess.Popen(self.prefix + command(port, folder, self.nodes), stdin=subprocess.DEVNULL,
                                        stdout=log, stderr=log, env=environment)
            wait_until(lambda: listening(port) or listener.poll() is not None, timeout=10)
            if listening(port) and listener.poll() is None:
                self.addCleanup(self.stop_listener, listener)
                return port
            self.stop_listener(listener)  # the port was taken meanwhile: another one
        self.fail("no listener started: %s" % self.listener_output())

    @staticmethod
    def stop_listener(listener):
        if listener.poll() is None:
            listener.terminate()
        listener.wait(timeout=10)

    def listener_output(self):
        with open(self.listener_log, "rb") as log:
            return log.read().decode(errors="replace")[-2000:]

    def telnet_command(self, tmux, command):
        """A command to the telnet client itself, through its escape character."""
        tmux.send("C-]")
        tmux.wait_for("telnet>")
        tmux.type(command)
        tmux.send("Enter")

    def dial(self, recipe):
        """A caller at the title page of a door behind the recipe's listener."""
        folder = self.door_folder()
        port = self.start_listener(recipe, folder)
        tmux = Tmux(folder)
        self.addCleanup(tmux.close)
        tmux.type("telnet 127.0.0.1 %d" % port)
        tmux.send("Enter")
        tmux.wait_for("to continue...", timeout=15)
        return folder, tmux

    def assert_ended_cleanly(self, folder):
        self.assertTrue(wait_until(lambda: not doors_in(folder), timeout=5), "the door did not end")
        self.assertFalse(os.path.exists(os.path.join(folder, "NEWSDAWN.Err")), self.listener_output())
        self.assertTrue(wait_until(lambda: not os.listdir(self.nodes), timeout=5),
                        "the node folder was left: %s" % os.listdir(self.nodes))

    def dial_in_mode(self, recipe, mode):
        """dial(), the client then in the mode asked for; returns also how the caller types a line."""
        folder, tmux = self.dial(recipe)
        _, negotiates = RECIPES[recipe]
        # A telnet server puts the client in character mode, a bare socket leaves it in line mode.
        if mode == "line" and negotiates:
            self.telnet_command(tmux, "mode line")
        elif mode == "character" and not negotiates:
            self.telnet_command(tmux, "mode character")

        def key(text):
            if mode == "character":
                for c in text:  # a typist: every key on its own
                    tmux.type(c)
                    time.sleep(0.15)
            else:
                tmux.type(text)  # the client sends the whole line when Enter ends it
            tmux.send("Enter")

        return folder, tmux, key

    def call(self, recipe, mode):
        folder, tmux, key = self.dial_in_mode(recipe, mode)
        key("")
        tmux.wait_for("Your Choice =>")
        key("14")
        tmux.wait_for("(Q)uit to Main Menu")
        if mode == "character":
            tmux.type("q")
        else:
            key("q")
        if not wait_until(lambda: "Your Choice =>" in tmux.screen() and "(Q)uit" not in tmux.screen()):
            self.fail("the menu did not come back:\n%s" % tmux.screen())
        key("x")
        tmux.wait_for("Connection closed by foreign host.")
        self.assertIn("Thanks for using the Newsdawn Door...", tmux.screen())
        self.assert_ended_cleanly(folder)

    def test_each_recipe_in_character_mode(self):
        for recipe in RECIPES:
            with self.subTest(recipe=recipe):
                self.call(recipe, "character")

    def test_each_recipe_in_line_mode(self):
        for recipe in RECIPES:
            with self.subTest(recipe=recipe):
                self.call(recipe, "line")

    def test_charset_ask_behind_each_kind_of_listener(self):
        # A line-mode client keeps its terminal's cursor report in the line being typed, so the door's
        # question gets no answer in time and the caller chooses; behind telnetd the client is in
        # character mode, the terminal answers at once and nobody is asked.
        for recipe, asked in (("socket activation", True), ("telnetd", False)):
            with self.subTest(recipe=recipe):
                folder = self.door_folder()
                with open(os.path.join(folder, "newsdawn.ini"), "w") as settings:
                    settings.write("[door]\ncharset = ask\n")
                port = self.start_listener(recipe, folder)
                tmux = Tmux(folder)
                self.addCleanup(tmux.close)
                tmux.type("telnet 127.0.0.1 %d" % port)
                tmux.send("Enter")
                if asked:
                    tmux.wait_for("Which line shows a box? (1/2)", timeout=15)
                    self.assertIn("2  ┌──┬──┐", tmux.screen_lines())
                    self.assertNotIn("1  ┌──┬──┐", tmux.screen_lines())
                    tmux.type("2")
                    tmux.send("Enter")
                tmux.wait_for("to continue...", timeout=15)
                self.assertNotIn("Which line", tmux.screen())
                self.assertIn("█▄   █ █▀▀▀▀▀ █    █", tmux.screen())  # the title page's logo, in UTF-8
                tmux.send("Enter")
                tmux.wait_for("Your Choice =>")
                self.assertIn("═" * 60, tmux.screen())
                tmux.type("x")
                tmux.send("Enter")
                tmux.wait_for("Connection closed by foreign host.")
                self.assert_ended_cleanly(folder)

    def test_the_bbs_user_writes_the_error_log_in_the_door_folder(self):
        folder, tmux, key = self.dial_in_mode("socket activation", "character")
        os.remove(os.path.join(folder, "sports.nws"))
        key("")
        tmux.wait_for("Your Choice =>")
        key("14")
        tmux.wait_for("Connection closed by foreign host.")
        log = os.path.join(folder, "NEWSDAWN.Err")
        self.assertTrue(os.path.exists(log), self.listener_output())
        self.assertRegex(read_bytes(log), rb"^NEWSDAWN READER ERROR \d+ on ")
        # Made by the door as the BBS's user, in the folder's group (its set-group-ID bit).
        if self.prefix:
            self.assertEqual(os.stat(log).st_uid, pwd.getpwnam("nobody").pw_uid)
        self.assertEqual(os.stat(log).st_gid, os.stat(folder).st_gid)

    def test_a_caller_who_hangs_up_ends_the_door_and_the_call(self):
        for recipe in RECIPES:
            with self.subTest(recipe=recipe):
                folder, tmux = self.dial(recipe)
                tmux.close()  # the telnet client goes with its terminal, and its connection with it
                self.assert_ended_cleanly(folder)


class SampleDropFile(unittest.TestCase):
    def test_the_packaged_door32_sys_starts_a_door_on_standard_io(self):
        folder = demo_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(os.path.join(SOURCE, "packaging", "examples", "door32.sys"), folder)
        ours, line = socket.socketpair()
        caller = Caller(sock=ours)
        self.addCleanup(caller.close)
        with line:
            door = subprocess.Popen([DOOR, os.path.join(folder, "door32.sys")], cwd=folder, stdin=line,
                                    stdout=line, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: door.poll() is None and door.kill())
        caller.wait_for(b"] to continue...")
        caller.send(b"\r")
        caller.wait_for(b"Your Choice => ")
        caller.send(b"x")
        time.sleep(0.1)
        caller.send(b"\r")
        caller.wait_for(b"Thanks for using the Newsdawn Door...")
        self.assertEqual(door.wait(timeout=10), 0)
        self.assertFalse(os.path.exists(os.path.join(folder, "NEWSDAWN.Err")))


class WrapperTest(unittest.TestCase):
    def test_the_drop_file_it_writes_and_a_wrong_command_line(self):
        # The door's stand-in records the drop file it was given while the wrapper still has it.
        folder = demo_folder(with_news=False)
        self.addCleanup(shutil.rmtree, folder, True)
        nodes = tempfile.mkdtemp(prefix="nodes-", dir=scratch_root())
        with open(os.path.join(folder, "newsdawn"), "w") as door:
            door.write('#!/bin/sh\npwd > seen\ncat "$1" >> seen\nexit 3\n')
        os.chmod(os.path.join(folder, "newsdawn"), 0o755)
        environment = dict(os.environ, TMPDIR=nodes)
        left, right = socket.socketpair()
        with left, right:
            result = subprocess.run([WRAPPER, folder, "Ann Caller", "45"], stdin=right, stdout=right,
                                    env=environment, timeout=10)
        self.assertEqual(result.returncode, 3)  # the door's own status
        with open(os.path.join(folder, "seen"), "rb") as seen:
            self.assertEqual(seen.read(), os.path.realpath(folder).encode() + b"\n" +
                             b"2\r\n0\r\n115200\r\nnewsdawn-wrapper\r\n1\r\nAnn Caller\r\nAnn Caller\r\n10\r\n"
                             b"45\r\n1\r\n1\r\n")
        self.assertEqual(os.listdir(nodes), [])
        for arguments in ([], [folder, "Ann", "soon"], [folder, "a", "1", "extra"]):
            with self.subTest(arguments=arguments):
                result = subprocess.run([WRAPPER] + arguments, stdin=subprocess.DEVNULL, capture_output=True,
                                        env=environment, timeout=10)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"usage: newsdawn-wrapper DOOR-FOLDER", result.stderr)


if __name__ == "__main__":
    unittest.main()
