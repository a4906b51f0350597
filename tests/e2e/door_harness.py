"""Helpers for running the real door and setup binaries in real terminals (tmux) and on
pseudo-terminal lines, and for rendering what a caller's terminal shows (pyte)."""

import atexit
import os
import select
import shutil
import subprocess
import tempfile
import time
import uuid

BIN = os.environ.get("NEWSDAWN_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
SOURCE = os.environ.get("NEWSDAWN_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
DOOR = os.path.join(BIN, "newsdawn")
NEWS = os.path.join(SOURCE, "news")


_scratch_root = None


def scratch_root():
    """The one folder under /tmp that holds every folder this test process makes; it goes, with all in it,
    when the process ends, whatever a test left behind or made read-only."""
    global _scratch_root
    if _scratch_root is None:
        _scratch_root = tempfile.mkdtemp(prefix="newsdawn-e2e-")
        os.chmod(_scratch_root, 0o755)  # some doors run as nobody and must reach their folder
        atexit.register(_remove_scratch_root, _scratch_root, os.getpid())
    return _scratch_root


def _remove_scratch_root(root, owner):
    if os.getpid() != owner:
        return  # a forked child ending through Python's exit path leaves the folder to its parent
    for folder, _, _ in os.walk(root):
        if not os.path.islink(folder):
            try:
                os.chmod(folder, 0o755)
            except OSError:
                pass
    shutil.rmtree(root, ignore_errors=True)


def demo_folder(with_news=True):
    """A fresh temporary folder, holding copies of the sample news files."""
    folder = tempfile.mkdtemp(prefix="newsdawn-", dir=scratch_root())
    if with_news:
        for name in os.listdir(NEWS):
            shutil.copy(os.path.join(NEWS, name), folder)
    return folder


def read_text(path):
    with open(path) as f:
        return f.read()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_until_stopped(source, read, stopped, keep):
    """Reads from source (a descriptor or socket) until stopped() is true, the far side ends, a read
    fails or keep(data) returns False. select() with a short timeout, never a blocking read: a read in
    progress would keep the descriptor open after its owner closes it, and the door would never see the
    line drop."""
    while not stopped():
        try:
            ready, _, _ = select.select([source], [], [], 0.02)
            if not ready:
                continue
            data = read()
        except (OSError, ValueError):  # closed by its owner meanwhile
            return
        if not data:
            return
        if keep(data) is False:
            return


def wait_until(predicate, timeout=10.0, interval=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


class Tmux:
    """A shell in its own tmux server, sized like a PC screen or larger."""

    def __init__(self, cwd, width=80, height=25):
        # The server's socket lives with the test's folders: a killed server leaves its socket behind.
        self.socket = os.path.join(scratch_root(), "tmux-" + uuid.uuid4().hex[:12])
        self.cwd = cwd
        self._tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-c", cwd,
                   "env PS1='$ ' TERM=screen-256color bash --norc --noprofile")
        wait_until(lambda: "$" in self.screen(), timeout=5)

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True, capture_output=True,
                              text=True).stdout

    def send(self, *keys):
        self._tmux("send-keys", "-t", "0", *keys)

    def type(self, text):
        self._tmux("send-keys", "-t", "0", "-l", text)

    def screen(self):
        return self._tmux("capture-pane", "-p", "-t", "0")

    def screen_lines(self):
        return self.screen().split("\n")

    def cursor_visible(self):
        return self._tmux("display-message", "-p", "-t", "0", "#{cursor_flag}").strip() == "1"

    def door_pid(self, timeout=5.0):
        """The door started from this terminal's shell (never another test's door)."""
        shell = self._tmux("display-message", "-p", "-t", "0", "#{pane_pid}").strip()

        def find():
            out = subprocess.run(["pgrep", "-P", shell, "-x", "newsdawn"], capture_output=True, text=True)
            return out.stdout.split()

        pids = wait_until(find, timeout=timeout)
        if not pids:
            raise AssertionError("no door runs in this terminal")
        return int(pids[0])

    def wait_for(self, text, timeout=10.0):
        if not wait_until(lambda: text in self.screen(), timeout=timeout):
            raise AssertionError("%r not on screen:\n%s" % (text, self.screen()))

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        if os.path.exists(self.socket):
            os.remove(self.socket)


def run_door_in_tmux(tmux, argument="LOCAL"):
    """Starts the door from the shell, recording the terminal modes before and after and the exit status.
    The screen is not cleared after the door: a door drawing straight on this terminal (no console
    view) leaves its last words there for the test to find, however late it looks."""
    script = ("stty -a > .stty-before; %s %s; echo $? > .exit-status; stty -a > .stty-after; echo DONE"
              % (DOOR, argument))
    tmux.type(script)
    tmux.send("Enter")


def door_exit_status(folder, timeout=10.0):
    path = os.path.join(folder, ".exit-status")
    if not wait_until(lambda: os.path.exists(path) and read_text(path).strip() != "", timeout=timeout):
        raise AssertionError("the door did not end")
    wait_until(lambda: os.path.exists(os.path.join(folder, ".stty-after")), timeout=5)
    time.sleep(0.1)
    return int(read_text(path).strip())


def wait_for_bytes(caller, data, timeout=10.0, start=0):
    """Where data ends in what the caller has received (caller.bytes()), once it has arrived at or after
    start."""
    if not wait_until(lambda: caller.bytes().find(data, start) >= 0, timeout=timeout):
        raise AssertionError("%r never reached the caller; got %r" % (data, caller.bytes()[-400:]))
    return caller.bytes().find(data, start) + len(data)


class PromptAnswerer:
    """A caller who presses a key the moment each prompt arrives. Called with everything received so far,
    it answers every prompt not yet answered; False when the key could not be sent."""

    def __init__(self, prompt, press):
        self.prompt = prompt
        self.press = press
        self.scan = 0
        self.answered = 0

    def __call__(self, received):
        while True:
            at = received.find(self.prompt, self.scan)
            if at < 0:
                self.scan = max(self.scan, len(received) - len(self.prompt))
                return True
            self.scan = at + len(self.prompt)
            try:
                self.press()
            except OSError:
                return False
            self.answered += 1


# ---------------------------------------------------------------------------------------------
# The caller's side of a remote session: a pseudo-terminal pair whose slave is the door's COM1.

import pty
import termios
import threading

ESC = b"\x1b"


def write_file(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("cp437"))


def door_sys(name="JOHN CALLER", minutes="30", graphics="GR", port="COM1:"):
    """A DOOR.SYS with the lines the door reads filled in: 1 port, 10 name, 19 minutes, 20 graphics."""
    lines = [""] * 20
    lines[0], lines[9], lines[18], lines[19] = port, name, minutes, graphics
    return "".join(line + "\r\n" for line in lines)


def long_news(folder, name="headline.nws", lines=60000):
    """Many short lines and no blank ones: the viewer is busy sending for a long while."""
    write_file(folder, name, "".join("Line %06d of a long story about nothing much\r\n" % i for i in range(lines)))


def bbs_folder(graphics="GR", minutes="30", port="COM1:", bbs_name="Night Owl BBS"):
    """A door folder set up as a GAP board: configuration, board type, DOOR.SYS, the sample news."""
    folder = demo_folder()
    write_file(folder, "newsdawn.cfg", "%s\r\n%s\r\n" % (bbs_name, os.path.join(folder, "door.sys")))
    write_file(folder, "board.txt", "GAP\r\n")
    write_file(folder, "door.sys", door_sys(graphics=graphics, minutes=minutes, port=port))
    return folder


class CallerLine:
    """The caller's end of the line: everything the door sends is collected by a reader thread."""

    def __init__(self, folder, link_name="COM1"):
        self.master, self.slave = pty.openpty()
        # The slave stays open here too: a master with no slave open reads as end of file.
        self.slave_path = os.ttyname(self.slave)
        self.termios_before = termios.tcgetattr(self.slave)
        os.symlink(self.slave_path, os.path.join(folder, link_name))
        self.received = bytearray()
        self.lock = threading.Lock()
        self.hung_up = False
        self.stopping = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        read_until_stopped(self.master, lambda: os.read(self.master, 65536), lambda: self.stopping, self._keep)

    def _keep(self, data):
        with self.lock:
            self.received += data
            return self._arrived()

    def _arrived(self):
        """Called with the lock held after bytes have arrived; False stops the reader."""
        return True

    def bytes(self):
        with self.lock:
            return bytes(self.received)

    def wait_for(self, data, timeout=10.0, start=0):
        return wait_for_bytes(self, data, timeout, start)

    def send(self, data):
        os.write(self.master, data)

    def type(self, text, gap=0.05):
        """Keys typed one by one, as a person types (the door counts them the same sent at once)."""
        for i in range(len(text)):
            os.write(self.master, text[i:i + 1])
            time.sleep(gap)

    def hang_up(self):
        """The caller's modem drops the call: the master side closes."""
        self.hung_up = True
        self.stopping = True
        self.reader.join()
        os.close(self.master)

    def slave_termios(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        if not self.hung_up:
            self.hang_up()
        if self.slave is not None:
            os.close(self.slave)
            self.slave = None


def door_with_console(test, folder):
    """A caller's line and the door started for a BBS in a tmux console; both go with the test."""
    line = CallerLine(folder)
    test.addCleanup(line.close)
    tmux = Tmux(folder)
    test.addCleanup(tmux.close)
    run_door_in_tmux(tmux, os.path.join(folder, "newsdawn.cfg").upper())
    return line, tmux


def caller_at_the_menu(test, folder):
    """A caller's line and the door started for it, taken past the title page to the menu; both go with
    the test. Returns the line, the door and where the menu prompt ends in what the caller received."""
    line = CallerLine(folder)
    test.addCleanup(line.close)
    door = start_door(folder)
    test.addCleanup(stop_door, door)
    at = line.wait_for(b"] to continue...")
    line.send(b"\r")
    return line, door, line.wait_for(b"Your Choice => ", start=at)


def start_door(folder, argument=None, console=False):
    """Starts the door for a BBS; without a console its standard streams are not terminals."""
    argument = argument or os.path.join(folder, "newsdawn.cfg").upper()
    return subprocess.Popen([DOOR, argument], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop_door(door):
    if door.poll() is None:
        door.kill()
    door.wait()


def render(data, columns=80, lines=25, screen=None):
    """What a caller's VT100-style terminal shows for the bytes received (code page 437 decoded), on a
    fresh screen or on the one given."""
    import pyte
    screen = screen or pyte.Screen(columns, lines)
    stream = pyte.Stream(screen)
    stream.feed(data.decode("cp437"))
    return screen
