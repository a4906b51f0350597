// Standard error for the door's complaints on real descriptors: never the caller's line however it is
// reached (the same pseudo-terminal under another descriptor, the same socket, the same pipe), a host's
// log at once, the sysop's terminal only at the end.
#include "door/link/StandardError.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>

#include "shared/UniqueFd.h"
#include "support/PtyPair.h"

namespace nd {
namespace {

using namespace std::chrono_literals;

std::string Available(int fd) {
  std::string got;
  std::array<char, 4096> buffer{};
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 200) <= 0) break;
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    got.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return got;
}

struct Pipe {
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    read = UniqueFd(fds[0]);
    write = UniqueFd(fds[1]);
  }
  UniqueFd read, write;
};

// Two complaints, one before the caller's line is known and one after, then the end.
void ComplainAroundSettle(StandardError& out, std::span<const int> callerFds) {
  out.Complain("first");
  out.Settle(callerFds);
  out.Complain("second");
}

TEST(StandardError, NeverTheCallersLineHoweverItIsReached) {
  {
    test::PtyPair pty;
    const UniqueFd line = pty.OpenSlave();
    const UniqueFd standardError = pty.OpenSlave();  // the host's own descriptor of the same terminal
    StandardError out(standardError.Get());
    const int fds[] = {line.Get(), line.Get()};
    ComplainAroundSettle(out, fds);
    out.Finish();
    EXPECT_EQ(pty.Receive(1, 300ms), "") << "pseudo-terminal";
  }
  {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const UniqueFd line(pair[0]), caller(pair[1]);
    const UniqueFd standardError(dup(line.Get()));
    StandardError out(standardError.Get());
    const int fds[] = {line.Get(), line.Get()};
    ComplainAroundSettle(out, fds);
    out.Finish();
    EXPECT_EQ(Available(caller.Get()), "") << "socket";
  }
  {
    Pipe in, toHost;
    const UniqueFd standardError(dup(toHost.write.Get()));
    StandardError out(standardError.Get());
    const int fds[] = {in.read.Get(), toHost.write.Get()};
    ComplainAroundSettle(out, fds);
    out.Finish();
    toHost.write.Reset();
    EXPECT_EQ(Available(toHost.read.Get()), "") << "the output pipe";
  }
  {
    // A failure before any line is open: a standard-I/O host's caller may be on standard input.
    test::PtyPair pty;
    const UniqueFd input = pty.OpenSlave();
    const UniqueFd standardError = pty.OpenSlave();
    StandardError out(standardError.Get());
    const int fds[] = {input.Get(), -1};
    ComplainAroundSettle(out, fds);
    out.Finish();
    EXPECT_EQ(pty.Receive(1, 300ms), "") << "standard input's terminal";
  }
}

// Finished without ever being settled (the door ended before it knew where the caller is): what
// waited is written nowhere, not even to a host's log or a terminal, which may be the caller's.
TEST(StandardError, NeverSettledWritesNothing) {
  {
    Pipe log;
    StandardError out(log.write.Get());
    out.Complain("made before the line was known");
    out.Finish();
    EXPECT_EQ(Available(log.read.Get()), "") << "pipe";
  }
  {
    test::PtyPair terminal;
    const UniqueFd standardError = terminal.OpenSlave();
    StandardError out(standardError.Get());
    out.Complain("made before the line was known", "plain");
    out.Finish();
    EXPECT_EQ(terminal.Receive(1, 300ms), "") << "terminal";
  }
}

TEST(StandardError, AHostsLogAtOnceTheSysopsTerminalAtTheEnd) {
  {
    Pipe log;
    StandardError out(log.write.Get());
    const int noCaller[] = {-1, -1};
    out.Complain("made before the line was known");
    EXPECT_EQ(Available(log.read.Get()), "") << "waits for the line";
    out.Settle(noCaller);
    EXPECT_EQ(Available(log.read.Get()), "newsdawn: made before the line was known\n");
    out.Complain("ERROR 57: writing to /dev/ttyUSB0: Input/output error");
    EXPECT_EQ(Available(log.read.Get()), "newsdawn: ERROR 57: writing to /dev/ttyUSB0: Input/output error\n");
  }
  {
    test::PtyPair sysop, caller;
    const UniqueFd terminal = sysop.OpenSlave();
    const UniqueFd line = caller.OpenSlave();
    StandardError out(terminal.Get());
    const int fds[] = {line.Get(), line.Get()};
    ComplainAroundSettle(out, fds);
    EXPECT_EQ(sysop.Receive(1, 300ms), "") << "the console is drawn there meanwhile";
    out.Finish();
    // The terminal is in its default (cooked) modes: LF goes out as CR LF.
    const std::string both = "newsdawn: first\r\nnewsdawn: second\r\n";
    EXPECT_EQ(sysop.Receive(both.size()), both);
  }
  {
    // Standard error closed by the host: nothing to write to, nothing fails.
    StandardError out(-1);
    const int noCaller[] = {-1, -1};
    ComplainAroundSettle(out, noCaller);
    out.Finish();
  }
}

}  // namespace
}  // namespace nd
