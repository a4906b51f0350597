"""The sysop's terminal failing while a remote caller is in the door: no TERM, a TERM the system does
not know, a terminal that stops reading, a terminal that hangs up without a SIGHUP. None of them may
end, stall or spin the door; and a caller who floods the line cannot keep it from ending."""

import os
import pty
import signal
import threading
import time
import unittest
import select

from console_pty import ConsolePty, cpu_seconds, peak_resident_mb
from door_harness import CallerLine, bbs_folder, caller_at_the_menu, long_news, stop_door, wait_until, write_file

TITLE_PROMPT = b"] to continue..."
MENU_PROMPT = b"Your Choice => "
PAGE_PROMPT = b"<Any Key> to Continue -- (Q)uit to Main Menu"
FAREWELL = b"Thanks for using the Newsdawn Door..."
PAGES = 40
# A waiting door uses next to no CPU; a door spinning on a hung-up terminal uses all of one.
IDLE_SECONDS = 1.5
IDLE_CPU_LIMIT = 0.3


def pages(line, count, start):
    """Answers count page prompts at once, then quits to the menu; where the menu prompt begins."""
    for _ in range(count):
        start = line.wait_for(PAGE_PROMPT, start=start)
        line.send(b" ")
    start = line.wait_for(PAGE_PROMPT, start=start)
    line.send(b"q")
    return line.wait_for(MENU_PROMPT, start=start)


class ConsoleConditions(unittest.TestCase):
    CASES = [
        # name, environment, the console reads what is drawn, hang it up at the menu
        ("TERM unset", {"TERM": None}, True, False),
        # No terminfo database holds a name with a slash in it (an entry is a file of that name), and
        # ncurses refuses one outright: unknown on every system, whatever terminal packages it has.
        ("TERM unknown", {"TERM": "no/such-terminal"}, True, False),
        ("a console never read", {"TERM": "xterm"}, False, False),
        ("a console hung up without SIGHUP", {"TERM": "xterm"}, True, True),
    ]

    def test_the_caller_keeps_the_session_whatever_the_console_does(self):
        for name, env, reading, hang_up in self.CASES:
            with self.subTest(console=name):
                folder = bbs_folder()
                long_news(folder)
                line = CallerLine(folder)
                self.addCleanup(line.close)
                console = ConsolePty(reading=reading)
                self.addCleanup(console.close)
                door = console.start_door(folder, os.path.join(folder, "newsdawn.cfg").upper(), env)
                self.addCleanup(stop_door, door)

                at = line.wait_for(TITLE_PROMPT)
                line.send(b"\r")
                at = line.wait_for(MENU_PROMPT, start=at)
                if hang_up:
                    console.hang_up()
                time.sleep(0.2)
                self.assertIsNone(door.poll(), "the door ended with the console")
                before = cpu_seconds(door.pid)
                time.sleep(IDLE_SECONDS)
                idle_cpu = cpu_seconds(door.pid) - before
                print("%s: %.0f ms of CPU in %.1f s at the menu" % (name, idle_cpu * 1000, IDLE_SECONDS))
                self.assertLess(idle_cpu, IDLE_CPU_LIMIT, "the door spins")

                # A long read: many pages drawn on the console too.
                line.type(b"1\r", gap=0.02)
                at = pages(line, PAGES, at)
                line.type(b"x\r", gap=0.02)
                line.wait_for(FAREWELL, start=at)
                door.wait(timeout=10)
                self.assertEqual(door.returncode, 0)
                self.assertEqual(line.slave_termios(), line.termios_before, "the caller's line was not restored")
                if not hang_up:
                    self.assertEqual(console.slave_termios(), console.termios_before,
                                     "the sysop's terminal was not restored")
                if reading and name.startswith("TERM"):
                    self.assertEqual(console.drawn_bytes(), b"", "a terminal that cannot be drawn on got output")


class LocalConsoleHangsUp(unittest.TestCase):
    def test_a_local_session_ends_when_its_console_hangs_up_without_sighup(self):
        folder = bbs_folder()
        console = ConsolePty()
        self.addCleanup(console.close)
        door = console.start_door(folder, "LOCAL", {"TERM": "xterm"})
        self.addCleanup(stop_door, door)
        self.assertTrue(wait_until(lambda: b"continue..." in console.drawn_bytes(), timeout=10), "no title page")
        console.hang_up()
        hung_up = time.monotonic()
        door.wait(timeout=5)
        print("LOCAL: ended %.0f ms after its console hung up" % ((time.monotonic() - hung_up) * 1000))
        self.assertLess(time.monotonic() - hung_up, 1.0)
        self.assertEqual(door.returncode, 0)


class HeldCaller(unittest.TestCase):
    def test_a_caller_who_holds_output_and_types_costs_no_cpu(self):
        folder = bbs_folder()
        write_file(folder, "headline.nws", "".join("%s\r\n" % ("long line %06d " % i * 300) for i in range(400)))
        line, door, at = caller_at_the_menu(self, folder)
        line.send(b"\x13")  # XOFF before the page comes: the whole page waits in the door
        line.type(b"1\r", gap=0.02)
        time.sleep(0.3)
        line.send(b"abc")  # typed while held: left for the next read
        time.sleep(0.2)
        before = cpu_seconds(door.pid)
        time.sleep(IDLE_SECONDS)
        held_cpu = cpu_seconds(door.pid) - before
        print("held caller: %.0f ms of CPU in %.1f s" % (held_cpu * 1000, IDLE_SECONDS))
        self.assertLess(held_cpu, IDLE_CPU_LIMIT, "the door spins while output is held")
        line.send(b"\x11")
        line.wait_for(PAGE_PROMPT, start=at)
        door.send_signal(signal.SIGTERM)
        door.wait(timeout=5)
        self.assertEqual(door.returncode, 0)


class FloodingCaller(unittest.TestCase):
    FLOOD_SECONDS = 2.0

    def test_a_stop_signal_the_moment_the_title_page_reaches_the_caller(self):
        """The console is drawn just then: a signal that arrives while it is, after the door last looked
        for one and before it sits down to wait, still ends the wait (it slept until the next minute).
        The caller's line is read here directly, so that the signal follows the title page at once."""
        for round_number in range(5):
            with self.subTest(round=round_number):
                folder = bbs_folder()
                master, slave = pty.openpty()
                self.addCleanup(os.close, master)
                self.addCleanup(os.close, slave)
                os.symlink(os.ttyname(slave), os.path.join(folder, "COM1"))
                console = ConsolePty()
                self.addCleanup(console.close)
                door = console.start_door(folder, os.path.join(folder, "newsdawn.cfg").upper(), {"TERM": "xterm"})
                self.addCleanup(stop_door, door)
                seen = b""
                while TITLE_PROMPT not in seen:
                    ready, _, _ = select.select([master], [], [], 10)
                    self.assertTrue(ready, "no title page")
                    seen += os.read(master, 65536)
                door.send_signal(signal.SIGTERM)
                door.wait(timeout=10)
                self.assertEqual(door.returncode, 0)

    def test_a_stop_signal_ends_the_door_within_a_second_while_the_caller_floods(self):
        folder = bbs_folder()
        line, door, _ = caller_at_the_menu(self, folder)

        stopping = threading.Event()
        sent = [0]

        def flood():
            block = b"a" * 4096
            while not stopping.is_set():
                _, ready, _ = select.select([], [line.master], [], 0.02)
                if ready:
                    try:
                        sent[0] += os.write(line.master, block)
                    except BlockingIOError:
                        pass
                    except OSError:
                        return

        # Never blocked in a write once the door is gone (the line's other end stays open here); the
        # reader only reads what select() found, so it is not affected.
        os.set_blocking(line.master, False)

        flooder = threading.Thread(target=flood, daemon=True)
        flooder.start()
        self.addCleanup(flooder.join)
        self.addCleanup(stopping.set)
        time.sleep(self.FLOOD_SECONDS)
        peak = peak_resident_mb(door.pid)
        signalled = time.monotonic()
        door.send_signal(signal.SIGTERM)
        door.wait(timeout=10)
        took = time.monotonic() - signalled
        stopping.set()
        print("flood: %.1f MB sent in %.1f s, peak resident %.1f MB, ended %.0f ms after SIGTERM"
              % (sent[0] / 1e6, self.FLOOD_SECONDS, peak, took * 1000))
        self.assertGreater(sent[0], 1_000_000, "the flood did not flow")
        self.assertLess(took, 1.0)
        self.assertEqual(door.returncode, 0)
        self.assertLess(peak, 32.0, "memory grows with the flood")
        self.assertEqual(line.slave_termios(), line.termios_before)


if __name__ == "__main__":
    unittest.main()
