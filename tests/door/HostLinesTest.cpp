// The socket line and the pipe-pair line on real descriptors: bytes both ways, the host's descriptors
// left exactly as they were, every way a caller goes (close, reset, no reader, end of file), and output
// held by a caller who stops reading, which gives way when the session has to end. A caller who leaves
// while output is held is seen by the event loop's wait itself, on every kind of line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "shared/UniqueFd.h"
#include "door/link/Clock.h"
#include "door/link/Console.h"
#include "door/link/EventLoop.h"
#include "door/link/PipeLine.h"
#include "door/link/SocketLine.h"
#include "door/link/TtyLine.h"
#include "support/PtyPair.h"

namespace nd {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A connected TCP pair on the loopback: the host's accepted socket and the caller's.
struct TcpPair {
  TcpPair() {
    UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener.Get(), 1) != 0 ||
        getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no listener");
    }
    caller = UniqueFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connect(caller.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0) throw std::runtime_error("no connect");
    host = UniqueFd(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
  UniqueFd host;
  UniqueFd caller;
};

struct UnixPair {
  UnixPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("no pair");
    host = UniqueFd(fds[0]);
    caller = UniqueFd(fds[1]);
  }
  UniqueFd host;
  UniqueFd caller;
};

// A small buffer on the caller's side, so that a caller who stops reading holds the door quickly.
void ShrinkBuffers(int hostFd, int callerFd) {
  const int size = 4096;
  setsockopt(callerFd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(hostFd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

std::string ReadAvailable(int fd, std::chrono::milliseconds quiet = 300ms) {
  std::string got;
  std::array<char, 65536> buffer{};
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(quiet.count())) <= 0) break;
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    got.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return got;
}

std::string ReadFromLine(Line& line) {
  std::array<std::uint8_t, 4096> buffer{};
  pollfd ready{line.InputFd(), POLLIN, 0};
  poll(&ready, 1, 2000);
  const std::size_t n = line.ReadSome(buffer);
  return std::string(reinterpret_cast<const char*>(buffer.data()), n);
}

// Everything handed over as the line takes it, waiting on its output descriptor as the event loop
// would; the bytes taken when the line has taken nothing for `patience`.
std::size_t WriteAll(Line& line, std::string_view bytes, std::chrono::milliseconds patience = 300ms) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t took = line.WriteSome(bytes.substr(done));
    done += took;
    if (took > 0) continue;
    pollfd room{line.OutputFd(), POLLOUT, 0};
    if (poll(&room, 1, static_cast<int>(patience.count())) <= 0) break;
  }
  return done;
}

// Whether the line sees the caller gone within a second, as the door sees it: a wait on the line's
// descriptors wakes, and the read or write that follows finds the caller gone.
bool GoneWithinASecond(Line& line) {
  const auto until = Clock::now() + 1s;
  std::array<std::uint8_t, 4096> buffer{};
  while (Clock::now() < until) {
    pollfd ends[2] = {{line.InputFd(), POLLIN, 0}, {line.OutputFd(), POLLOUT, 0}};
    poll(ends, 2, 50);
    while (line.ReadSome(buffer) > 0) {
    }
    if ((ends[1].revents & (POLLERR | POLLHUP)) != 0) line.WriteSome("x");
    if (line.CarrierLost()) return true;
  }
  return false;
}

struct SocketState {
  int flags;
  int sendBuffer;
  int noDelay;
  bool operator==(const SocketState&) const = default;
};

SocketState StateOf(int fd) {
  SocketState state{fcntl(fd, F_GETFL), 0, 0};
  socklen_t length = sizeof state.sendBuffer;
  getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &state.sendBuffer, &length);
  length = sizeof state.noDelay;
  getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &state.noDelay, &length);
  return state;
}

template <typename Pair>
void BytesBothWaysAndTheHostKeepsTheSocket() {
  Pair pair;
  const SocketState before = StateOf(pair.host.Get());
  {
    SocketLine line(UniqueFd(dup(pair.host.Get())));
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(WriteAll(line, all), all.size());
    EXPECT_EQ(ReadAvailable(pair.caller.Get()), all);
    ASSERT_EQ(write(pair.caller.Get(), "14\r", 3), 3);
    EXPECT_EQ(ReadFromLine(line), "14\r");
    ASSERT_EQ(write(pair.caller.Get(), "junk", 4), 4);
    std::this_thread::sleep_for(50ms);
    line.DiscardInput();
    std::array<std::uint8_t, 16> buffer{};
    EXPECT_EQ(line.ReadSome(buffer), 0u);
    EXPECT_FALSE(line.CarrierLost());
  }
  EXPECT_EQ(StateOf(pair.host.Get()), before);
  // The host goes on talking to the caller on the same connection.
  ASSERT_EQ(write(pair.host.Get(), "back at the BBS", 15), 15);
  EXPECT_EQ(ReadAvailable(pair.caller.Get()), "back at the BBS");
}

TEST(SocketLine, BytesBothWaysAndTheHostKeepsTheTcpSocket) { BytesBothWaysAndTheHostKeepsTheSocket<TcpPair>(); }
TEST(SocketLine, BytesBothWaysAndTheHostKeepsTheUnixSocket) { BytesBothWaysAndTheHostKeepsTheSocket<UnixPair>(); }

TEST(SocketLine, EveryWayTheCallerGoes) {
  {
    TcpPair pair;
    SocketLine line(std::move(pair.host));
    pair.caller.Reset();
    EXPECT_TRUE(GoneWithinASecond(line)) << "close";
    EXPECT_EQ(line.WriteSome("nobody"), 6u);  // taken and dropped, no signal raised
  }
  {
    TcpPair pair;
    SocketLine line(std::move(pair.host));
    const linger reset{1, 0};
    setsockopt(pair.caller.Get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    pair.caller.Reset();
    EXPECT_TRUE(GoneWithinASecond(line)) << "reset";
  }
  {
    // End of file seen by a read before any poll.
    UnixPair pair;
    SocketLine line(std::move(pair.host));
    pair.caller.Reset();
    std::array<std::uint8_t, 16> buffer{};
    EXPECT_EQ(line.ReadSome(buffer), 0u);
    EXPECT_TRUE(line.CarrierLost()) << "end of file";
  }
}

TEST(SocketLine, ACallerWhoStopsReadingHoldsOutputWithoutAnyWait) {
  TcpPair pair;
  ShrinkBuffers(pair.host.Get(), pair.caller.Get());
  SocketLine line(UniqueFd(dup(pair.host.Get())));
  const std::string page(8 << 20, 'x');
  const auto start = Clock::now();
  const std::size_t first = line.WriteSome(page);
  EXPECT_LT(Clock::now() - start, 100ms) << "a write never waits";
  EXPECT_LT(first, page.size());
  EXPECT_LT(WriteAll(line, std::string_view(page).substr(first), 200ms), page.size() - first) << "held";
  EXPECT_FALSE(line.CarrierLost()) << "a hold is no hang-up";
  EXPECT_EQ(fcntl(pair.host.Get(), F_GETFL) & O_NONBLOCK, 0);

  // The caller who held the door hangs up: seen at once, and the rest is taken and dropped.
  const linger reset{1, 0};
  setsockopt(pair.caller.Get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  pair.caller.Reset();
  EXPECT_TRUE(GoneWithinASecond(line));
  EXPECT_EQ(line.WriteSome(page), page.size());
}

struct Pipes {
  Pipes() {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipes");
    hostWrites = UniqueFd(in[1]);
    doorReads = UniqueFd(in[0]);
    doorWrites = UniqueFd(out[1]);
    hostReads = UniqueFd(out[0]);
  }
  UniqueFd hostWrites, doorReads, doorWrites, hostReads;
};

TEST(PipeLine, BytesBothWaysWithTheFlagsLeftAlone) {
  Pipes pipes;
  const int inFlags = fcntl(pipes.doorReads.Get(), F_GETFL);
  const int outFlags = fcntl(pipes.doorWrites.Get(), F_GETFL);
  PipeLine line(UniqueFd(dup(pipes.doorReads.Get())), UniqueFd(dup(pipes.doorWrites.Get())));
  std::array<std::uint8_t, 16> buffer{};
  EXPECT_EQ(line.ReadSome(buffer), 0u) << "nothing waiting: no block";
  const std::string page(100000, 'p');  // larger than the pipe: written as the host reads
  std::thread reader([&] { EXPECT_EQ(ReadAvailable(pipes.hostReads.Get()).size(), page.size()); });
  EXPECT_EQ(WriteAll(line, page), page.size());
  reader.join();
  ASSERT_EQ(write(pipes.hostWrites.Get(), "x\r", 2), 2);
  EXPECT_EQ(ReadFromLine(line), "x\r");
  EXPECT_EQ(fcntl(pipes.doorReads.Get(), F_GETFL), inFlags);
  EXPECT_EQ(fcntl(pipes.doorWrites.Get(), F_GETFL), outFlags);
  EXPECT_FALSE(line.CarrierLost());
}

TEST(PipeLine, EndOfFileOrNoReaderIsACallerGone) {
  {
    Pipes pipes;
    PipeLine line(std::move(pipes.doorReads), std::move(pipes.doorWrites));
    pipes.hostWrites.Reset();
    EXPECT_TRUE(GoneWithinASecond(line)) << "end of file on the input";
  }
  {
    Pipes pipes;
    PipeLine line(std::move(pipes.doorReads), std::move(pipes.doorWrites));
    pipes.hostReads.Reset();
    EXPECT_EQ(line.WriteSome("nobody reads this"), 17u);
    EXPECT_TRUE(line.CarrierLost()) << "no reader";
  }
  {
    // Held by a host that stops reading, then the host goes.
    Pipes pipes;
    PipeLine line(std::move(pipes.doorReads), std::move(pipes.doorWrites));
    const std::string page(1 << 20, 'x');
    const std::size_t first = WriteAll(line, page, 100ms);
    EXPECT_LT(first, page.size()) << "held";
    EXPECT_EQ(line.WriteSome(std::string_view(page).substr(first)), 0u);
    pipes.hostReads.Reset();
    EXPECT_TRUE(GoneWithinASecond(line));
  }
}

// Output held, and then the caller leaves (leave()): the one wait for room, which reads no input, ends
// and the line knows the caller is gone. Unseen, the wait would last its whole 30 s and the carrier stay.
bool SeenByTheHeldWait(Line& line, const std::function<void()>& leave) {
  SystemClock clock;
  PollWaiter waiter(clock);
  Console console;
  EventLoop events(clock, waiter, nullptr, nullptr, console);
  const std::string block(4096, 'h');
  for (int i = 0; i < 100000 && line.WriteSome(block) > 0; ++i) {
  }
  LineWatch held{line.InputFd(), line.OutputFd(), true, false, 100, &line};
  events.WaitForLine(held);
  EXPECT_FALSE(line.CarrierLost()) << "a hold is no hang-up";
  leave();
  held.maxWait = 30'000;
  events.WaitForLine(held);
  return line.CarrierLost();
}

TEST(EveryLine, AWaitWhileOutputIsHeldSeesTheCallerLeave) {
  {
    TcpPair pair;
    ShrinkBuffers(pair.host.Get(), pair.caller.Get());
    SocketLine line(std::move(pair.host));
    EXPECT_TRUE(SeenByTheHeldWait(line, [&] { shutdown(pair.caller.Get(), SHUT_WR); })) << "tcp, half-closed";
  }
  {
    TcpPair pair;
    ShrinkBuffers(pair.host.Get(), pair.caller.Get());
    SocketLine line(std::move(pair.host));
    EXPECT_TRUE(SeenByTheHeldWait(line, [&] { pair.caller.Reset(); })) << "tcp, closed unread";
  }
  {
    UnixPair pair;
    SocketLine line(std::move(pair.host));
    EXPECT_TRUE(SeenByTheHeldWait(line, [&] { shutdown(pair.caller.Get(), SHUT_WR); })) << "unix, half-closed";
  }
  {
    Pipes pipes;
    PipeLine line(std::move(pipes.doorReads), std::move(pipes.doorWrites));
    EXPECT_TRUE(SeenByTheHeldWait(line, [&] { pipes.hostWrites.Reset(); })) << "pipes, the host's input closed";
  }
  {
    test::PtyPair pty;
    TtyLine line(pty.OpenSlave(), 1);
    pty.Send("\x13");  // XOFF
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(SeenByTheHeldWait(line, [&] { pty.HangUp(); })) << "pseudo-terminal held by XOFF, hung up";
  }
}

}  // namespace
}  // namespace nd
