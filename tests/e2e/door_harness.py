"""Helpers for running the real door and setup binaries in real terminals (tmux) and on
pseudo-terminal lines, and for rendering what a caller's terminal shows (pyte)."""

import os
import shutil
import subprocess
import tempfile
import time
import uuid

BIN = os.environ.get("NEWSDAWN_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
SOURCE = os.environ.get("NEWSDAWN_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
DOOR = os.path.join(BIN, "newsdawn")
NEWS = os.path.join(SOURCE, "news")


def demo_folder(with_news=True):
    """A fresh temporary folder, holding copies of the sample news files."""
    folder = tempfile.mkdtemp(prefix="newsdawn-")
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
        self.socket = "nd-" + uuid.uuid4().hex[:12]
        self.cwd = cwd
        self._tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-c", cwd,
                   "env PS1='$ ' TERM=screen-256color bash --norc --noprofile")
        wait_until(lambda: "$" in self.screen(), timeout=5)

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], check=True, capture_output=True,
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

    def wait_for(self, text, timeout=10.0):
        if not wait_until(lambda: text in self.screen(), timeout=timeout):
            raise AssertionError("%r not on screen:\n%s" % (text, self.screen()))

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def run_door_in_tmux(tmux, argument="LOCAL"):
    """Starts the door from the shell, recording the terminal modes before and after and the exit status."""
    script = ("stty -a > .stty-before; %s %s; echo $? > .exit-status; stty -a > .stty-after; clear; echo DONE"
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


def door_pids():
    out = subprocess.run(["pgrep", "-x", "newsdawn"], capture_output=True, text=True).stdout
    return {int(p) for p in out.split()}
