"""The sysop's terminal as a pseudo-terminal whose far side the test holds: it can read what the door
draws, stop reading it (a stalled ssh or tmux client), or hang up with or without a SIGHUP."""

import fcntl
import os
import struct
import subprocess
import termios
import threading
import pty

from door_harness import DOOR, read_until_stopped


def cpu_seconds(pid):
    """User and system CPU the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


class ConsolePty:
    """A terminal of 80 by 25 for the door's standard input and output. With reading set, what the
    door draws is read and kept; without it nobody ever reads."""

    def __init__(self, reading=True):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.termios_before = termios.tcgetattr(self.slave)
        self.drawn = bytearray()
        self.lock = threading.Lock()
        self.stopping = False
        self.reader = None
        if reading:
            self.reader = threading.Thread(target=self._read, daemon=True)
            self.reader.start()
        else:
            self._fill()

    def _fill(self):
        """Fills the terminal's output buffer, as a client that stopped reading long ago has: the first
        byte the door draws finds no room. The slave is opened anew, so that its non-blocking mode is
        this descriptor's alone and not the door's."""
        fd = os.open(os.ttyname(self.slave), os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
        try:
            while True:
                os.write(fd, b"x" * 4096)
        except BlockingIOError:
            pass
        finally:
            os.close(fd)

    def _read(self):
        read_until_stopped(self.master, lambda: os.read(self.master, 65536), lambda: self.stopping, self._keep)

    def _keep(self, data):
        with self.lock:
            self.drawn += data

    def drawn_bytes(self):
        with self.lock:
            return bytes(self.drawn)

    def start_door(self, folder, argument, env_changes, controlling=False):
        """The door on this terminal. Without controlling, the door has no controlling terminal (a
        daemon started it with setsid), so a hang-up sends it no SIGHUP."""
        env = dict(os.environ)
        for name, value in env_changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        return subprocess.Popen([DOOR, argument], cwd=folder, stdin=self.slave, stdout=self.slave,
                                stderr=subprocess.DEVNULL, env=env, start_new_session=True,
                                preexec_fn=take_terminal if controlling else None)

    def hang_up(self):
        """The terminal goes away: its far side closes (the door's side reports POLLHUP from then on)."""
        self.stopping = True
        if self.reader:
            self.reader.join()
        if self.master is not None:
            os.close(self.master)
            self.master = None

    def slave_termios(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        self.hang_up()
        if self.slave is not None:
            os.close(self.slave)
            self.slave = None
