"""The setup program on a pseudo-terminal of 80 by 25, with pyte showing what the terminal shows."""

import fcntl
import os
import select
import struct
import subprocess
import termios
import time

import pyte

SETUP = os.environ["NEWSDAWN_SETUP"]

# The PC colours as pyte records them: (foreground, bold).
CYAN = ("cyan", False)
YELLOW = ("brown", True)
WHITE = ("white", True)


def _become_controlling_terminal():
    # Ctrl-C typed on the terminal raises SIGINT only in the terminal's foreground process group.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class SetupOnTerminal:
    def __init__(self, folder, columns=80, rows=25):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.mode_before = termios.tcgetattr(self.slave)
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.output = bytearray()  # everything the program wrote, for counting what it drew
        self.process = subprocess.Popen(
            [SETUP], cwd=folder, stdin=self.slave, stdout=self.slave, stderr=self.slave,
            start_new_session=True, preexec_fn=_become_controlling_terminal)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.master = self.slave = None

    def send(self, data):
        os.write(self.master, data)

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while self.master is not None:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:  # the terminal has no reader left
                    return
                self.output += data
                self.stream.feed(data)

    def rows(self):
        return [row.rstrip() for row in self.screen.display]

    def wait_for(self, condition, what, seconds=10):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what + "; the screen shows:\n"
                                     + "\n".join(self.rows()))
            self.pump(0.02)

    def wait_row(self, row, text, seconds=10):
        self.wait_for(lambda: self.rows()[row] == text, "row %d to be %r" % (row, text), seconds)

    def wait_exit(self, seconds=10):
        self.process.wait(seconds)
        self.pump(0.1)
        return self.process.returncode

    def colors(self, row, first, last):
        """The distinct (foreground, bold) of the cells first to last of a row, all on black."""
        cells = [self.screen.buffer[row][x] for x in range(first, last + 1)]
        assert all(cell.bg == "black" for cell in cells), "not on black in row %d" % row
        return {(cell.fg, cell.bold) for cell in cells}

    def mode_now(self):
        return termios.tcgetattr(self.slave)
