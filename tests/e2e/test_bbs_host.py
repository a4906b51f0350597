"""The door under a BBS host of today: DOOR32.SYS names the caller's socket, or the caller is on the
door's standard input and output (a pseudo-terminal, or a pair of pipes), and the host takes the caller
back on the same connection afterwards. Scripted socket callers check the byte stream; inetutils'
telnet under tmux is a real client for one whole session; callers hang up at random moments.

The random moments are drawn from a seed printed with every failure; NEWSDAWN_FAULT_SEED repeats a run."""

import os
import pty
import random
import re
import select
import shutil
import signal
import socket
import subprocess
import time
import unittest

from bbs_host import BACK_AT_THE_BBS, TELNET_HELLO, Caller, Host, door32_sys
from console_pty import ConsolePty, cpu_seconds
from door_harness import (DOOR, Tmux, bbs_folder, caller_at_the_menu, door_exit_status, long_news, read_bytes,
                          read_text, run_door_in_tmux, start_door, stop_door, wait_until, write_file)

SEED = int(os.environ.get("NEWSDAWN_FAULT_SEED", str(int(time.time() * 1000) % 1000000)))
TITLE_PROMPT = b"] to continue..."
MENU_PROMPT = b"Your Choice => "
PAGE_PROMPT = b"<Any Key> to Continue -- (Q)uit to Main Menu"
HANG_UP_ROUNDS = 6


class HostTest(unittest.TestCase):
    def host(self, mode="socket", **options):
        answer_pages = options.pop("answer_pages", False)
        host = Host(mode, **options)
        self.addCleanup(shutil.rmtree, host.folder, True)
        self.addCleanup(host.close)
        caller = Caller(host.port, answer_pages=answer_pages)
        self.addCleanup(caller.close)
        return host, caller

    def assert_taken_back(self, host, caller):
        """The door ended well, left the socket as the host had it, and the host goes on talking."""
        self.assertEqual(host.wait_for_door(), 0)
        caller.wait_for(BACK_AT_THE_BBS, timeout=5)
        self.assertEqual(host.flags_after, host.flags_before)


class ByteStream(HostTest):
    def serial_stream_to_the_menu(self):
        folder = bbs_folder(graphics="GR")
        self.addCleanup(shutil.rmtree, folder, True)
        line, _, at = caller_at_the_menu(self, folder)
        return line.bytes()[:at]

    def test_the_same_title_and_menu_as_a_serial_colour_session_and_the_host_goes_on(self):
        serial = self.serial_stream_to_the_menu()
        for mode in ("socket", "pty", "pipes"):
            with self.subTest(mode=mode):
                host, caller = self.host(mode)
                at = caller.wait_for(TITLE_PROMPT)
                caller.send(b"\r")
                at = caller.wait_for(MENU_PROMPT, start=at)
                self.assertEqual(caller.bytes()[:at], serial)
                caller.type(b"x\r")
                caller.wait_for(b"Thanks for using the Newsdawn Door...\r\n", start=at)
                self.assert_taken_back(host, caller)
                self.assertIn(b"Returning You to \x1b[1;36;40mNight Owl BBS\r\n", caller.bytes())
                if mode == "pty":
                    self.assertEqual(host.slave_modes_after, host.slave_modes, "terminal modes not restored")

    def test_telnet_commands_and_line_ends_in_the_keys(self):
        host, caller = self.host("socket", hello=TELNET_HELLO)
        at = caller.wait_for(TITLE_PROMPT)
        # The client's answers to the host's negotiation arrive while the door runs, then Enter as CR NUL.
        caller.send(b"\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0")
        time.sleep(0.1)
        caller.send(b"\r\x00")
        at = caller.wait_for(MENU_PROMPT, start=at)
        for key in (b"1", b"\xff\xf1", b"\xff\xfa\x18\x00ANSI\xff\xf0", b"4", b"\r\n"):
            caller.send(key)
            time.sleep(0.1)
        at = caller.wait_for(PAGE_PROMPT, start=at)
        self.assertIn(MENU_PROMPT + b"14\r\n", caller.bytes())
        caller.send(b"q")
        at = caller.wait_for(MENU_PROMPT, start=at)
        caller.type(b"x\r\n")
        caller.wait_for(b"Thanks for using", start=at)
        self.assert_taken_back(host, caller)

    def test_with_telnet_off_the_callers_bytes_are_only_keys(self):
        # A code page 437 caller's 255 250 is two keys, not the start of a subnegotiation that would
        # swallow every key after it.
        host, caller = self.host("socket", settings="[door]\ntelnet = off\n")
        at = caller.wait_for(TITLE_PROMPT)
        caller.send(b"\r")
        at = caller.wait_for(MENU_PROMPT, start=at)
        caller.send(b"\xff\xfa\r")
        at = caller.wait_for(MENU_PROMPT, start=at, timeout=5)
        caller.type(b"x\r")
        caller.wait_for(b"Thanks for using", start=at)
        self.assert_taken_back(host, caller)

    def byte_255_as_sent(self, mode, settings=None):
        folder = bbs_folder()
        write_file(folder, "headline.nws", b"Caf\xff and \xff\xff two\r\n")
        host, caller = self.host(mode, folder=folder, settings=settings)
        at = caller.wait_for(TITLE_PROMPT)
        caller.send(b"\r")
        at = caller.wait_for(MENU_PROMPT, start=at)
        caller.type(b"1\r")
        caller.wait_for(b" two\r\n", start=at)
        sent = caller.bytes()[at:]
        caller.hang_up()
        self.assertEqual(host.wait_for_door(), 0)
        return sent[sent.find(b"Caf"):sent.find(b" two") + 4]

    def test_255_is_doubled_on_a_socket_as_the_setting_says(self):
        self.assertEqual(self.byte_255_as_sent("socket"), b"Caf\xff\xff and \xff\xff\xff\xff two")
        self.assertEqual(self.byte_255_as_sent("socket", "[door]\ntelnet = off\n"), b"Caf\xff and \xff\xff two")
        # Behind a host's standard I/O the host speaks telnet itself: nothing is doubled.
        self.assertEqual(self.byte_255_as_sent("pipes"), b"Caf\xff and \xff\xff two")

    def test_a_descriptor_with_nobody_behind_it_ends_in_the_trap(self):
        folder = bbs_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        write_file(folder, "door32.sys", "2\r\n-1\r\n38400\r\n\r\n\r\nAnn\r\n\r\n\r\n30\r\n1\r\n")
        door = start_door(folder, os.path.join(folder, "DOOR32.SYS"))  # standard streams: /dev/null
        self.assertEqual(door.wait(timeout=5), 0)
        with open(os.path.join(folder, "NEWSDAWN.Err"), "rb") as log:
            # What stood behind each descriptor the caller could have been on.
            self.assertRegex(log.read(), rb"\ANEWSDAWN READER ERROR 57 on [^\r\n]*: no caller's line \(a socket, "
                                         rb"a terminal or a pipe pair\): handle -1: closed, standard input: "
                                         rb"/dev/null, standard output: /dev/null\r\n\Z")

    def test_standard_descriptors_the_host_closed_stay_the_hosts(self):
        # All three closed and no handle: no line, said as it is, and the door ends at once.
        folder = bbs_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        write_file(folder, "door32.sys", "2\r\n-1\r\n38400\r\n\r\n\r\nAnn\r\n\r\n\r\n30\r\n1\r\n")
        door = subprocess.Popen([DOOR, os.path.join(folder, "DOOR32.SYS")], cwd=folder,
                                preexec_fn=lambda: [os.close(number) for number in (0, 1, 2)])
        self.addCleanup(stop_door, door)
        self.assertEqual(door.wait(timeout=5), 0)
        self.assertRegex(read_bytes(os.path.join(folder, "NEWSDAWN.Err")),
                         rb"\ANEWSDAWN READER ERROR 57 on [^\r\n]*: no caller's line \(a socket, a terminal or a "
                         rb"pipe pair\): handle -1: closed, standard input: closed, standard output: closed\r\n\Z")
        # Standard input and error closed, a socket caller and a settings line to complain of: the
        # complaint is logged and the door waits without spinning.
        host, caller = self.host("socket", settings="[door]\ncharset = utf-9\n", closed=(0, 2))
        at = caller.wait_for(TITLE_PROMPT)
        caller.send(b"\r")
        caller.wait_for(MENU_PROMPT, start=at)
        before = cpu_seconds(host.door.pid)
        time.sleep(0.5)
        self.assertLess(cpu_seconds(host.door.pid) - before, 0.25, "the door spins")
        caller.type(b"x\r")
        self.assert_taken_back(host, caller)
        self.assertRegex(read_bytes(os.path.join(host.folder, "NEWSDAWN.Err")),
                         rb"\ANEWSDAWN READER ERROR 2 on [^\r\n]*: \./newsdawn\.ini:2: bad value \"utf-9\"")

    def test_a_hang_up_on_a_socket_the_host_keeps_costs_no_cpu_at_the_end(self):
        # The door's console on a terminal, so that its last screen lingers; the host keeps its own
        # descriptor of the caller's socket, as hosts do. Once the caller has gone, the door's closed
        # descriptor of it must not wake the linger's waits.
        folder = bbs_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        dialled = socket.create_connection(listener.getsockname())
        self.addCleanup(dialled.close)
        kept, _ = listener.accept()
        self.addCleanup(kept.close)
        write_file(folder, "door32.sys", door32_sys(2, kept.fileno()))
        console = ConsolePty()
        self.addCleanup(console.close)
        door = subprocess.Popen([DOOR, os.path.join(folder, "DOOR32.SYS")], cwd=folder, stdin=console.slave,
                                stdout=console.slave, stderr=subprocess.DEVNULL, pass_fds=(kept.fileno(),),
                                env=dict(os.environ, TERM="xterm"), start_new_session=True)
        self.addCleanup(stop_door, door)
        caller = Caller(sock=dialled)
        caller.wait_for(TITLE_PROMPT)
        caller.hang_up()
        _, status, usage = os.wait4(door.pid, 0)
        door.returncode = os.waitstatus_to_exitcode(status)
        self.assertEqual(door.returncode, 0)
        self.assertLess(usage.ru_utime + usage.ru_stime, 0.3, "the door spun after the hang-up")


class NothingStray(HostTest):
    """A settings mistake is the sysop's business: a line of the error log, and of standard error only when
    that is not the caller's line."""

    def test_a_bad_setting_never_reaches_the_caller(self):
        complaint = rb': ./newsdawn.ini:2: bad value "utf-9" for charset, default used'
        logged = rb"\ANEWSDAWN READER ERROR 2 on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d" + re.escape(complaint) + rb"\r\n\Z"
        for mode in ("socket", "pty", "pipes"):
            for stderr in ("line", "log"):
                with self.subTest(mode=mode, stderr=stderr):
                    host, caller = self.host(mode, settings="[door]\ncharset = utf-9\n", stderr=stderr)
                    at = caller.wait_for(TITLE_PROMPT)
                    caller.send(b"\r")
                    caller.wait_for(MENU_PROMPT, start=at)
                    caller.type(b"x\r")
                    self.assert_taken_back(host, caller)
                    self.assertNotIn(b"utf-9", caller.bytes())
                    self.assertNotIn(b"newsdawn:", caller.bytes())
                    self.assertRegex(read_bytes(os.path.join(host.folder, "NEWSDAWN.Err")), logged)
                    host_log = read_bytes(host.log_path) if stderr == "log" else b""
                    self.assertRegex(host_log, rb"\A\Z" if stderr == "line" else
                                     rb"\Anewsdawn: NEWSDAWN READER ERROR 2 on [^\n]*" + re.escape(complaint) + rb"\n\Z")

    def test_before_the_line_is_known_only_a_file_gets_paths(self):
        # The drop file's path is wrong, standard input and output are /dev/null: the caller may be behind
        # any socket, pipe or terminal on standard error, and gets no more than the trap shows a caller.
        # A settings line to complain of comes first, made before anything is known.
        plain = (rb"newsdawn: NEWSDAWN READER ERROR 2 on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d; the details are in "
                 rb"NEWSDAWN\.Err\nnewsdawn: Please notify SYSOP, Program failure in NEWSDAWN READER; Error  76; "
                 rb"the details are in NEWSDAWN\.Err\n")
        whole = (rb"newsdawn: NEWSDAWN READER ERROR 2 on [^\n]*: \./newsdawn\.ini:2: bad value \"utf-9\" for "
                 rb"charset, default used\nnewsdawn: NEWSDAWN READER ERROR 76 on [^\n]*: /[^\n]*/NODE9/DOOR32\.SYS: "
                 rb"No such file or directory\n")
        for kind in ("socket", "pipe", "terminal", "file"):
            with self.subTest(standard_error=kind):
                folder = bbs_folder()
                self.addCleanup(shutil.rmtree, folder, True)
                write_file(folder, "newsdawn.ini", "[door]\ncharset = utf-9\n")
                if kind == "socket":
                    door_end, ours = socket.socketpair()
                    door_end, ours = door_end.detach(), ours.detach()
                elif kind == "pipe":
                    ours, door_end = os.pipe()
                elif kind == "terminal":
                    ours, door_end = pty.openpty()
                else:
                    door_end = os.open(os.path.join(folder, "errors.txt"), os.O_WRONLY | os.O_CREAT, 0o644)
                    ours = os.open(os.path.join(folder, "errors.txt"), os.O_RDONLY)
                door = subprocess.Popen([DOOR, os.path.join(folder, "NODE9", "DOOR32.SYS")], cwd=folder,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=door_end,
                                        env={"PATH": os.environ["PATH"]})
                self.addCleanup(stop_door, door)
                os.close(door_end)
                self.assertEqual(door.wait(timeout=5), 0)
                got = b""
                while select.select([ours], [], [], 0.2)[0]:
                    try:
                        data = os.read(ours, 4096)
                    except OSError:  # the terminal's other side has gone
                        break
                    if not data:
                        break
                    got += data
                os.close(ours)
                got = got.replace(b"\r\n", b"\n")
                self.assertRegex(got, b"\\A" + (whole if kind == "file" else plain) + b"\\Z")
                self.assertRegex(read_bytes(os.path.join(folder, "NEWSDAWN.Err")),
                                 rb"\r\nNEWSDAWN READER ERROR 76 on [^\r\n]*/NODE9/DOOR32\.SYS: No such file")

    def test_a_failure_in_the_session_is_shown_as_the_trap_shows_it_and_no_more(self):
        for mode in ("socket", "pty", "pipes"):
            with self.subTest(mode=mode):
                folder = bbs_folder()
                os.remove(os.path.join(folder, "weather.nws"))
                host, caller = self.host(mode, folder=folder, stderr="line")
                at = caller.wait_for(TITLE_PROMPT)
                caller.send(b"\r")
                at = caller.wait_for(MENU_PROMPT, start=at)
                caller.type(b"19\r")
                caller.wait_for(b"Error  53\r\n", start=at)
                self.assert_taken_back(host, caller)
                self.assertNotIn(b"newsdawn:", caller.bytes())
                self.assertRegex(read_bytes(os.path.join(folder, "NEWSDAWN.Err")),
                                 rb"\ANEWSDAWN READER ERROR 53 on [^\r\n]*: weather\.nws: No such file or directory\r\n\Z")


class HandedBack(HostTest):
    def test_a_callers_last_xoff_does_not_leave_the_hosts_terminal_stopped(self):
        # The caller holds the door's output (XOFF, and a key whose echo waits), and the host takes the
        # node back: its own next write on the terminal goes out instead of getting EAGAIN.
        host, caller = self.host("pty")
        at = caller.wait_for(TITLE_PROMPT)
        caller.send(b"\r")
        caller.wait_for(MENU_PROMPT, start=at)
        caller.send(b"\x13")
        caller.type(b"1")
        time.sleep(0.3)
        host.door.send_signal(signal.SIGTERM)
        self.assertEqual(host.wait_for_door(timeout=10), 0)
        wait_until(lambda: host.flags_after is not None, timeout=5)
        self.assertEqual(host.slave_write_after, len(b"Back at the BBS's prompt.\r\n"))
        self.assertEqual(host.slave_modes_after, host.slave_modes)


class TelnetClient(unittest.TestCase):
    def test_one_whole_session_with_inetutils_telnet(self):
        host = Host("socket", hello=TELNET_HELLO)
        self.addCleanup(shutil.rmtree, host.folder, True)
        self.addCleanup(host.close)
        tmux = Tmux(host.folder)
        self.addCleanup(tmux.close)
        tmux.type("telnet 127.0.0.1 %d" % host.port)
        tmux.send("Enter")
        tmux.wait_for("to continue...")
        tmux.send("Enter")
        tmux.wait_for("Your Choice =>")
        tmux.type("14")
        tmux.send("Enter")
        tmux.wait_for("(Q)uit to Main Menu")
        tmux.type("q")
        tmux.wait_for("Your Choice =>")
        tmux.type("x")
        tmux.send("Enter")
        tmux.wait_for("Back at the BBS.")
        self.assertEqual(host.wait_for_door(), 0)
        self.assertIn("Thanks for using the Newsdawn Door...", tmux.screen())
        self.assertEqual(host.flags_after, host.flags_before)


class LocalCall(unittest.TestCase):
    def test_the_sysops_own_call_runs_on_the_sysops_terminal(self):
        # Comm type 0, no handle, the sysop's terminal on standard I/O: the session runs there, raw while
        # it lasts and the terminal given back as it was.
        folder = bbs_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        write_file(folder, "door32.sys", "0\n-1\n0\nTest Host\n1\nSam Sysop\n\n99\n45\n1\n1\n")
        tmux = Tmux(folder)
        self.addCleanup(tmux.close)
        run_door_in_tmux(tmux, os.path.join(folder, "door32.sys"))
        tmux.wait_for("Press [ENTER] to continue...")
        tmux.send("Enter")
        tmux.wait_for("Your Choice =>")
        tmux.type("x")
        tmux.send("Enter")
        tmux.wait_for("Thanks for using the Newsdawn Door...")
        self.assertEqual(door_exit_status(folder), 0)
        self.assertEqual(read_text(os.path.join(folder, ".stty-before")), read_text(os.path.join(folder, ".stty-after")))
        self.assertFalse(os.path.exists(os.path.join(folder, "NEWSDAWN.Err")))

    def test_a_sysop_who_starts_the_door_by_hand_sees_the_trap_and_where_the_log_is(self):
        # The drop file's path is wrong: the trap's words and the number stay on the terminal once the door
        # has given it back, the path only in the log.
        folder = bbs_folder()
        self.addCleanup(shutil.rmtree, folder, True)
        tmux = Tmux(folder, width=132)
        self.addCleanup(tmux.close)
        run_door_in_tmux(tmux, os.path.join(folder, "NODE9", "door32.sys"))
        self.assertEqual(door_exit_status(folder), 0)
        said = "newsdawn: Please notify SYSOP, Program failure in NEWSDAWN READER; Error  76; the details are in " \
               "NEWSDAWN.Err"
        tmux.wait_for(said)
        self.assertEqual([row.rstrip() for row in tmux.screen_lines() if row.startswith("newsdawn:")], [said])
        self.assertRegex(read_bytes(os.path.join(folder, "NEWSDAWN.Err")), rb"/NODE9/DOOR32\.SYS: No such file")


class HangUps(HostTest):
    """Every door ends within a second of the caller going, with status 0, the socket as the host had it:
    a caller who closes, resets, stops reading and then closes, or stops reading and half-closes (a FIN
    without a close)."""

    def round(self, rng, mode, way):
        folder = bbs_folder()
        long_news(folder)
        host, caller = self.host(mode, folder=folder, answer_pages=True)
        point = rng.choice(["start", "title", "menu", "paging"])
        if point != "start":
            at = caller.wait_for(TITLE_PROMPT)
            if point != "title":
                caller.send(b"\r")
                at = caller.wait_for(MENU_PROMPT, start=at)
                if point == "paging":
                    caller.type(b"1\r", gap=0.01)
                    caller.wait_for(PAGE_PROMPT, start=at)
        time.sleep(rng.uniform(0, 0.2))
        if way in ("stop-reading", "half-close"):
            caller.stop_reading()
            time.sleep(rng.uniform(0.3, 0.6))  # the socket's buffers fill and the door's output is held
        gone = time.monotonic()
        if way == "half-close":
            caller.half_close()
        else:
            caller.hang_up(reset=(way == "reset"))
        status = host.wait_for_door(timeout=5)
        wait_until(lambda: host.door_ended_at is not None, timeout=2)
        ended = host.door_ended_at - gone
        where = "seed %d: %s, %s at %s" % (SEED, mode, way, point)
        self.assertEqual(status, 0, where)
        self.assertLess(ended, 1.0, where + ": the door took %.2f s to end" % ended)
        wait_until(lambda: host.flags_after is not None, timeout=2)
        self.assertEqual(host.flags_after, host.flags_before, where)

    def test_a_caller_who_half_closes_while_output_is_held(self):
        # One line far larger than the socket's buffers: the caller who stops reading holds the door in
        # the middle of it, where the door reads nothing. Its FIN still ends the door at once, not when
        # the three-minute hold gives way.
        folder = bbs_folder()
        write_file(folder, "headline.nws", "x" * (24 << 20) + "\r\n")
        host, caller = self.host("socket", folder=folder)
        at = caller.wait_for(TITLE_PROMPT)
        caller.send(b"\r")
        caller.wait_for(MENU_PROMPT, start=at)
        caller.stop_reading()
        caller.type(b"1\r")
        time.sleep(1.5)  # the buffers fill and the door's output is held
        self.assertIsNone(host.door.poll(), "the door is still holding the caller's output")
        gone = time.monotonic()
        caller.half_close()
        self.assertEqual(host.wait_for_door(timeout=20), 0)
        wait_until(lambda: host.door_ended_at is not None, timeout=2)
        ended = host.door_ended_at - gone
        self.assertLess(ended, 2.0, "the door took %.2f s to end" % ended)
        wait_until(lambda: host.flags_after is not None, timeout=2)
        self.assertEqual(host.flags_after, host.flags_before)

    def test_hang_ups_at_random_moments(self):
        rng = random.Random(SEED)
        for mode in ("socket", "pty", "pipes"):
            for way in ("close", "reset", "stop-reading", "half-close"):
                for _ in range(HANG_UP_ROUNDS):
                    self.round(rng, mode, way)


if __name__ == "__main__":
    unittest.main()
