"""What the fault suites share: a caller who answers page prompts, a door folder whose news is long and
whose category 19 fails, the processes left in a folder, and the points of a session a fault is dropped
into. The suites run as separate ctest entries, so that they can run at the same time.

The random points are drawn from a seed printed with every failure; NEWSDAWN_FAULT_SEED repeats a run."""

import contextlib
import os
import signal
import time

from door_harness import CallerLine, PromptAnswerer, bbs_folder, long_news, wait_until, write_file

SEED = int(os.environ.get("NEWSDAWN_FAULT_SEED", str(int(time.time() * 1000) % 1000000)))

PAGE_PROMPT = b"<Any Key> to Continue -- (Q)uit to Main Menu"
TITLE_PROMPT = b"] to continue..."
MENU_PROMPT = b"Your Choice => "
STOP_SIGNALS = (signal.SIGHUP, signal.SIGTERM, signal.SIGINT)


@contextlib.contextmanager
def one_round(**where):
    """One round of a loop of rounds: the first failure ends the loop, naming the round and the seed that
    repeats it, so that a broken door is reported at once instead of after every round has timed out."""
    try:
        yield
    except Exception as failure:
        raise AssertionError("round %s failed; NEWSDAWN_FAULT_SEED=%d repeats the run: %s: %s"
                             % (", ".join("%s=%s" % item for item in where.items()), SEED,
                                type(failure).__name__, failure)) from failure


class AnsweringLine(CallerLine):
    """A caller who, while `answering` is set, presses a key the moment a page prompt arrives."""

    def __init__(self, folder, link_name="COM1"):
        self.answering = False
        self._answer = PromptAnswerer(PAGE_PROMPT, lambda: os.write(self.master, b" "))
        super().__init__(folder, link_name)

    def _arrived(self):
        return not self.answering or self._answer(self.received)


def fault_folder():
    folder = bbs_folder(graphics="GR")
    long_news(folder)
    os.remove(os.path.join(folder, "weather.nws"))  # category 19 goes to the error trap
    return folder


def processes_in(folder):
    """Every process whose current directory is the folder: a door left behind would be one."""
    found = []
    real = os.path.realpath(folder)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/cwd" % entry) == real:
                found.append(int(entry))
        except OSError:
            pass
    return found


def door_in(folder):
    """The pid of the door running in the folder (a door started from a shell in tmux)."""
    def find():
        for pid in processes_in(folder):
            try:
                with open("/proc/%d/comm" % pid) as f:
                    if f.read().strip() == "newsdawn":
                        return pid
            except OSError:
                pass
        return None
    return wait_until(find, timeout=10)


def handles(pid, number):
    """Whether the process has its own handler for the signal (so a signal now is a signal to the door,
    not to the program loader before it)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return (int(line.split()[1], 16) >> (number - 1)) & 1 == 1
    except OSError:
        pass
    return False


def drive_to(line, point, rng):
    """Takes a fresh remote session to the named point and waits there a random moment."""
    if point == "start":
        time.sleep(rng.uniform(0, 0.05))
        return
    at = line.wait_for(TITLE_PROMPT)
    if point == "title":
        time.sleep(rng.uniform(0, 0.05))
        return
    line.send(b"\r")
    at = line.wait_for(MENU_PROMPT, start=at)
    if point == "menu":
        line.send(b"1"[:rng.randint(0, 1)])
        time.sleep(rng.uniform(0, 0.05))
    elif point == "output":
        line.answering = True
        line.send(b"1\r")
        line.wait_for(b"Line 000", start=at)
        time.sleep(rng.uniform(0, 0.3))
    elif point == "xoff":
        line.answering = True
        line.send(b"1\r")
        line.wait_for(b"Line 000", start=at)
        time.sleep(rng.uniform(0, 0.1))
        line.send(b"\x13")
        time.sleep(rng.uniform(0, 0.2))
    elif point == "prompt":
        # Both keys in one read, as a loaded machine once delivered them: every key counts.
        line.send(b"1\r")
        line.wait_for(PAGE_PROMPT, start=at)
        time.sleep(rng.uniform(0, 0.02))
    elif point == "trap":
        line.send(b"19\r")
        time.sleep(rng.uniform(0, 0.01))
    elif point == "farewell":
        line.send(b"x\r")
        time.sleep(rng.uniform(0, 0.01))


POINTS = ("start", "title", "menu", "output", "xoff", "prompt", "trap", "farewell")


def fresh_line(folder, link_name="COM1"):
    link = os.path.join(folder, link_name)
    if os.path.lexists(link):
        os.remove(link)
    return AnsweringLine(folder, link_name)


def one_line_configuration(folder):
    write_file(folder, "newsdawn.cfg", "Night Owl BBS\r\n")  # the drop file's line is missing: error 62
