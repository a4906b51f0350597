"""A small BBS host for end-to-end tests: it listens on 127.0.0.1, accepts one caller, writes a
DOOR32.SYS for the node, starts the real door the way today's hosts do, and when the door has ended
writes a line to the caller on the same connection, as a host taking the caller back does.

The ways of handing the caller over:
  socket  the accepted socket inherited, its descriptor on DOOR32.SYS line 2 (comm type 2, or 0 as
          WWIV writes it)
  pty     a pseudo-terminal on the door's standard input and output, left cooked and echoing as hosts
          leave it; the host relays between the socket and the master (comm type 0, handle -1)
  pipes   a pipe on each of the door's standard streams, relayed by the host (ENiGMA's io: stdio:
          comm type 2, handle -1)

The door's standard error (`stderr`): devnull; line, the caller's line itself (the socket, the
pseudo-terminal, the output pipe), as inetd-style hosts and most standard-I/O hosts leave it; or log, a
file of the host's (`log_path`). `closed` lists standard descriptors the host closes before the door
starts (socket mode).
"""

import fcntl
import os
import pty
import select
import socket
import subprocess
import termios
import threading
import time

from door_harness import DOOR, PromptAnswerer, bbs_folder, read_until_stopped, wait_for_bytes, write_file

# What a host says to a telnet client before the door starts: it echoes and suppresses go-ahead, so
# that the client sends each key as it is typed.
TELNET_HELLO = bytes([255, 251, 1, 255, 251, 3, 255, 253, 3])
BACK_AT_THE_BBS = b"\r\nBack at the BBS.\r\n"


def door32_sys(comm_type, handle, name="Jane Caller", minutes=30, emulation="1", line_end="\r\n"):
    lines = [str(comm_type), str(handle), "38400", "Test Host 1.0", "1", name, "JANE", "50", str(minutes),
             emulation, "1"]
    return "".join(line + line_end for line in lines)


class Host:
    """One node of the host with one caller. `mode` is socket, pty or pipes."""

    def __init__(self, mode="socket", folder=None, comm_type=None, emulation="1", hello=b"", settings=None,
                 stderr="devnull", closed=()):
        self.mode = mode
        self.closed = closed
        self.stderr = stderr
        self.folder = folder or bbs_folder()
        if settings is not None:
            write_file(self.folder, "newsdawn.ini", settings)
        self.node = os.path.join(self.folder, "node1")
        os.makedirs(self.node, exist_ok=True)
        self.comm_type = comm_type if comm_type is not None else (2 if mode != "pty" else 0)
        self.emulation = emulation
        self.hello = hello
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.door = None
        self.conn = None
        self.flags_before = None
        self.flags_after = None
        self.door_ended_at = None
        self.log_path = os.path.join(self.folder, "host.log")
        self.relays = []
        self._stop_relay = threading.Event()
        self._relay_paused = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        self.conn, _ = self.listener.accept()
        self.listener.close()
        if self.hello:
            self.conn.sendall(self.hello)
        fd = self.conn.fileno()
        self.flags_before = fcntl.fcntl(fd, fcntl.F_GETFL)
        handle = fd if self.mode == "socket" else -1
        drop = os.path.join(self.node, "door32.sys")
        write_file(self.folder, drop, door32_sys(self.comm_type, handle, emulation=self.emulation))
        argument = [DOOR, drop]
        log = open(self.log_path, "ab") if self.stderr == "log" else None

        def stderr(line):
            return line if self.stderr == "line" else log if log is not None else subprocess.DEVNULL
        if self.mode == "socket":
            self.door = subprocess.Popen(argument, cwd=self.folder, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=stderr(fd), pass_fds=(fd,),
                                         preexec_fn=self._close_standard if self.closed else None)
        elif self.mode == "pty":
            master, slave = pty.openpty()
            self.slave_modes = termios.tcgetattr(slave)
            self.door = subprocess.Popen(argument, cwd=self.folder, stdin=slave, stdout=slave,
                                         stderr=stderr(slave), start_new_session=True)
            self.slave = slave
            self._relay(master, master, owned=(master,))
        else:
            door_in_r, door_in_w = os.pipe()
            door_out_r, door_out_w = os.pipe()
            self.door = subprocess.Popen(argument, cwd=self.folder, stdin=door_in_r, stdout=door_out_w,
                                         stderr=stderr(door_out_w))
            os.close(door_in_r)
            os.close(door_out_w)
            self._relay(door_out_r, door_in_w, owned=(door_out_r, door_in_w))
        if log is not None:
            log.close()
        self.door.wait()
        self.door_ended_at = time.monotonic()
        if self.mode == "pty":
            try:
                self.slave_modes_after = termios.tcgetattr(self.slave)
            except termios.error:
                self.slave_modes_after = None  # the caller's hang-up closed the master
            self.slave_write_after = self._write_to_slave(b"Back at the BBS's prompt.\r\n")
        self._stop_relay.set()
        for relay in self.relays:
            relay.join()
        self.flags_after = fcntl.fcntl(fd, fcntl.F_GETFL)
        try:
            self.conn.sendall(BACK_AT_THE_BBS)
        except OSError:
            pass  # the caller has gone: nothing to take back

    def _close_standard(self):
        for number in self.closed:
            os.close(number)

    def _write_to_slave(self, data):
        """What the host's own next write on the terminal gets once the door is gone: the bytes written, or
        the error (EAGAIN while output is still stopped by a caller's XOFF)."""
        try:
            own = os.open(os.ttyname(self.slave), os.O_WRONLY | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError as error:
            return error.strerror  # the caller's hang-up closed the master
        try:
            return os.write(own, data)
        except OSError as error:
            return error.strerror
        finally:
            os.close(own)

    def _relay(self, from_door, to_door, owned):
        """Copies between the caller's socket and the door's side, as a host bridging stdio does. When the
        caller goes the host closes its ends; when the door's side ends the relay stops."""
        def run():
            try:
                while not self._stop_relay.is_set():
                    wanted = [self.conn] + ([] if self._relay_paused.is_set() else [from_door])
                    ready, _, _ = select.select(wanted, [], [], 0.02)
                    if self.conn in ready:
                        data = self.conn.recv(65536)
                        if not data:
                            break
                        os.write(to_door, data)
                    if from_door in ready:
                        data = os.read(from_door, 65536)
                        if not data:
                            break
                        self.conn.sendall(data)
                # The door has ended: what it wrote before it did still reaches the caller, however late
                # this thread got to it (a loaded machine).
                while self._stop_relay.is_set() and not self._relay_paused.is_set():
                    if not select.select([from_door], [], [], 0)[0]:
                        break
                    data = os.read(from_door, 65536)
                    if not data:
                        break
                    self.conn.sendall(data)
            except OSError:
                pass
            finally:
                for fd in owned:
                    try:
                        os.close(fd)
                    except OSError:
                        pass
        relay = threading.Thread(target=run, daemon=True)
        relay.start()
        self.relays.append(relay)

    def stop_reading_the_door(self):
        """The host's relay stops taking the door's output (a caller that stops reading, seen through a
        host that bridges)."""
        self._relay_paused.set()

    def wait_for_door(self, timeout=5.0):
        deadline = time.monotonic() + timeout
        while self.door is None and time.monotonic() < deadline:
            time.sleep(0.01)
        if self.door is None:
            raise AssertionError("the door never started")
        return self.door.wait(timeout=max(0.1, deadline - time.monotonic()))

    def close(self):
        self._stop_relay.set()
        if self.door is not None and self.door.poll() is None:
            self.door.kill()
            self.door.wait()
        self.thread.join(timeout=5)
        for fd_owner in (self.conn,):
            if fd_owner is not None:
                fd_owner.close()
        if getattr(self, "slave", None) is not None:
            os.close(self.slave)
            self.slave = None
        try:
            self.listener.close()
        except OSError:
            pass


class Caller:
    """A scripted caller on a socket: everything it receives is collected by a reader thread. It dials
    the host's port, or takes a socket already connected (sock)."""

    def __init__(self, port=None, answer_pages=False, sock=None):
        self.sock = sock if sock is not None else socket.create_connection(("127.0.0.1", port))
        self.received = bytearray()
        self.lock = threading.Lock()
        self.reading = threading.Event()
        self.reading.set()
        self.answer_pages = answer_pages
        self._answer = PromptAnswerer(b"<Any Key> to Continue -- (Q)uit to Main Menu", lambda: self.sock.sendall(b" "))
        self.closed = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        read_until_stopped(self.sock, lambda: self.sock.recv(65536), self._closed, self._keep)

    def _closed(self):
        # While reading is stopped, nothing is taken: what the door sends waits in the socket.
        while not self.closed and not self.reading.wait(0.02):
            pass
        return self.closed

    def _keep(self, data):
        with self.lock:
            self.received += data
            if self.answer_pages:
                self._answer(self.received)

    def bytes(self):
        with self.lock:
            return bytes(self.received)

    def wait_for(self, data, timeout=10.0, start=0):
        return wait_for_bytes(self, data, timeout, start)

    def send(self, data):
        self.sock.sendall(data)

    def type(self, data, gap=0.05):
        for i in range(len(data)):
            self.sock.sendall(data[i:i + 1])
            time.sleep(gap)

    def stop_reading(self):
        self.reading.clear()

    def half_close(self):
        """The caller's side sends its FIN and reads nothing more: a client that leaves without closing."""
        self.stop_reading()
        self.sock.shutdown(socket.SHUT_WR)

    def hang_up(self, reset=False):
        self.closed = True
        if reset:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        self.sock.close()
        self.reader.join()

    def close(self):
        if not self.closed:
            self.hang_up()
