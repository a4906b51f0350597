// The terminal-device line on real pseudo-terminal pairs: the master side plays the caller's modem.
#include "door/link/TtyLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "fixtures/bbs/ThrownNumber.h"
#include "support/PtyPair.h"

namespace nd {
namespace {

using namespace std::chrono_literals;

constexpr char kXon = 17;
constexpr char kXoff = 19;

using test::PtyPair;

// What the door's side receives, waiting on the line's descriptor.
std::string ReadFromLine(Line& line, std::size_t wanted) {
  std::string got;
  std::array<std::uint8_t, 4096> buffer{};
  while (got.size() < wanted) {
    pollfd ready{line.InputFd(), POLLIN, 0};
    if (poll(&ready, 1, 2000) <= 0) break;
    const std::size_t n = line.ReadSome(buffer);
    if (n == 0 && line.CarrierLost()) break;
    got.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return got;
}

// Hands every byte to the line as the door's event loop would: writing what it takes, then waiting for
// POLLOUT. Returns once all is taken (the line drops what a gone caller would get).
void WriteAll(Line& line, std::string_view bytes) {
  while (!bytes.empty()) {
    bytes.remove_prefix(line.WriteSome(bytes));
    if (bytes.empty()) break;
    pollfd room{line.OutputFd(), POLLOUT, 0};
    poll(&room, 1, 100);
  }
}

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

bool UsesXonXoff(int handshake) { return handshake != 0 && handshake != 2; }
bool UsesCts(int handshake) { return handshake != 0 && handshake != 1; }

class TtyLineHandshake : public ::testing::TestWithParam<int> {};

TEST_P(TtyLineHandshake, EveryByteCrossesUnchangedExceptTheFlowControlCharacters) {
  const int handshake = GetParam();
  PtyPair pty;
  TtyLine line(pty.OpenSlave(), handshake);
  std::array<std::uint8_t, 16> buffer{};
  EXPECT_EQ(line.ReadSome(buffer), 0u);
  EXPECT_FALSE(line.CarrierLost()) << "an empty line is not a hung-up one";

  WriteAll(line, AllBytes());
  EXPECT_EQ(pty.Receive(256), AllBytes()) << "no CR LF translation, no 8th-bit stripping";

  pty.Send(AllBytes());
  std::string expected = AllBytes();
  if (UsesXonXoff(handshake)) std::erase_if(expected, [](char c) { return c == kXon || c == kXoff; });
  EXPECT_EQ(ReadFromLine(line, expected.size()), expected);
  EXPECT_EQ(pty.Receive(1, 100ms), "") << "nothing is echoed";
  EXPECT_FALSE(line.CarrierLost());
}

// Speed and format stay as the BBS set them, the rest becomes raw, and closing gives back the
// modes exactly as found. The slave starts with the opposite flow control of the one asked for.
TEST_P(TtyLineHandshake, KeepsSpeedAndFormatAndRestoresTheModesFoundAtOpen) {
  const int handshake = GetParam();
  PtyPair pty;
  termios odd = pty.SlaveModes();
  cfsetispeed(&odd, B2400);
  cfsetospeed(&odd, B2400);
  odd.c_cflag |= CSTOPB | PARODD | HUPCL;
  odd.c_cflag &= ~static_cast<tcflag_t>(CLOCAL | CRTSCTS);
  if (!UsesCts(handshake)) odd.c_cflag |= CRTSCTS;
  odd.c_iflag |= INLCR | IXANY | ISTRIP;
  odd.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  if (!UsesXonXoff(handshake)) odd.c_iflag |= IXON | IXOFF;
  odd.c_lflag |= TOSTOP;
  odd.c_cc[VSTART] = 'Q';
  odd.c_cc[VSTOP] = 'S';
  odd.c_cc[VMIN] = 0;
  odd.c_cc[VTIME] = 5;
  pty.SetSlaveModes(odd);
  const termios before = pty.SlaveModes();
  ASSERT_TRUE(before.c_cflag & HUPCL);

  {
    TtyLine line(pty.OpenSlave(), handshake);
    const termios open = pty.SlaveModes();
    EXPECT_EQ(cfgetospeed(&open), static_cast<speed_t>(B2400));
    EXPECT_EQ(cfgetispeed(&open), static_cast<speed_t>(B2400));
    EXPECT_EQ(open.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD), before.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD));
    EXPECT_TRUE(open.c_cflag & CLOCAL);
    EXPECT_TRUE(open.c_cflag & CREAD);
    EXPECT_FALSE(open.c_cflag & HUPCL);
    EXPECT_EQ((open.c_cflag & CRTSCTS) != 0, UsesCts(handshake));
    EXPECT_EQ((open.c_iflag & IXON) != 0, UsesXonXoff(handshake));
    EXPECT_EQ((open.c_iflag & IXOFF) != 0, UsesXonXoff(handshake));
    EXPECT_EQ(open.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXANY | PARMRK | BRKINT), 0u);
    EXPECT_EQ(open.c_oflag & OPOST, 0u);
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO | ISIG | IEXTEN | TOSTOP), 0u);
    EXPECT_EQ(open.c_cc[VSTART], kXon);
    EXPECT_EQ(open.c_cc[VSTOP], kXoff);
    EXPECT_EQ(open.c_cc[VMIN], 1);
    EXPECT_EQ(open.c_cc[VTIME], 0);
  }

  const termios after = pty.SlaveModes();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_line, before.c_line);
  for (std::size_t i = 0; i < NCCS; ++i) EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "c_cc[" << i << "]";
  EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

INSTANTIATE_TEST_SUITE_P(Handshakes, TtyLineHandshake, ::testing::Values(0, 1, 2, 3, 7));

TEST(TtyLine, XoffHoldsOutputUntilXonAndNeitherReachesTheInput) {
  PtyPair pty;
  TtyLine line(pty.OpenSlave(), 3);
  pty.Send(std::string{kXoff} + "A");
  ASSERT_EQ(ReadFromLine(line, 1), "A");  // the XOFF before it has been acted on

  std::string page;
  for (int i = 0; page.size() < 256 * 1024; ++i) page += "line " + std::to_string(i) + "\r\n";
  // Held output is never waited for: the line takes what fits and says how much.
  const auto start = std::chrono::steady_clock::now();
  const std::size_t taken = line.WriteSome(page);
  EXPECT_LT(taken, page.size());
  EXPECT_EQ(line.WriteSome(std::string_view(page).substr(taken)), 0u) << "a held line takes nothing more";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(pty.Receive(1, 300ms), "") << "output went out during XOFF";

  std::thread writer([&] { WriteAll(line, std::string_view(page).substr(taken)); });
  pty.Send(std::string{kXon});
  EXPECT_EQ(pty.Receive(page.size()), page);
  writer.join();

  pty.Send("B");
  EXPECT_EQ(ReadFromLine(line, 1), "B");
  EXPECT_FALSE(line.CarrierLost());
}

// A caller whose last key was XOFF must not leave the host's terminal stopped: the host's next write
// would get EAGAIN (or block) once the door is gone.
TEST(TtyLine, AnXoffAtTheEndIsUndoneBeforeTheHostGetsTheLineBack) {
  for (int handshake : {1, 3}) {
    PtyPair pty;
    const UniqueFd host = pty.OpenSlave();
    {
      TtyLine line(pty.OpenSlave(), handshake);
      pty.Send(std::string{kXoff} + "A");
      ASSERT_EQ(ReadFromLine(line, 1), "A");  // the XOFF before it has been acted on
      EXPECT_EQ(line.WriteSome("held"), 0u) << handshake;
    }
    EXPECT_EQ(write(host.Get(), "back", 4), 4) << handshake;
    EXPECT_EQ(pty.Receive(4), "back") << handshake;
  }
}

// Output the door gives up on at the end must not be left for the close to wait for.
TEST(TtyLine, DiscardOutputDropsWhatTheDeviceStillHolds) {
  PtyPair pty;
  TtyLine line(pty.OpenSlave(), 3);
  const std::string block(4096, 'q');
  std::size_t queued = 0;
  for (std::size_t took = 1; took > 0;) queued += took = line.WriteSome(block);  // nobody reads the master
  ASSERT_GT(queued, 0u);
  line.DiscardOutput();
  EXPECT_LT(pty.Receive(queued, 300ms).size(), queued);
  EXPECT_GT(line.WriteSome("after"), 0u) << "the line takes output again";
}

TEST(TtyLine, DiscardInputDropsWhatArrivedBefore) {
  PtyPair pty;
  TtyLine line(pty.OpenSlave(), 3);
  pty.Send("typed ahead");
  pollfd ready{line.InputFd(), POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 2000), 1);
  line.DiscardInput();
  pty.Send("X");
  EXPECT_EQ(ReadFromLine(line, 1), "X");
}

// The caller hanging up at any moment: the line notices, reads nothing more and drops output
// instead of waiting, whether the output was flowing, held by XOFF or held by a full buffer.
enum class Moment { Idle, AfterInput, DuringXoff, DuringFullBuffer };

class TtyLineHangUp : public ::testing::TestWithParam<Moment> {};

TEST_P(TtyLineHangUp, CarrierIsLostAndNothingWaits) {
  const Moment moment = GetParam();
  const std::string page(512 * 1024, 'n');
  for (int round = 0; round < 40; ++round) {
    PtyPair pty;
    TtyLine line(pty.OpenSlave(), 3);
    ASSERT_FALSE(line.CarrierLost());
    std::thread writer;
    if (moment == Moment::AfterInput) pty.Send("14\r");
    if (moment == Moment::DuringXoff) {
      pty.Send(std::string{kXoff} + "A");
      ASSERT_EQ(ReadFromLine(line, 1), "A");
    }
    if (moment == Moment::DuringXoff || moment == Moment::DuringFullBuffer) {
      writer = std::thread([&] { WriteAll(line, page); });  // held: nobody reads the master
      std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
    }

    pty.HangUp();
    if (writer.joinable()) writer.join();  // returns instead of waiting for a caller who is gone

    // Between output pieces the hang-up is looked for at most every 20 ms.
    const auto seenBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!line.CarrierLost() && std::chrono::steady_clock::now() < seenBy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(line.CarrierLost());
    std::array<std::uint8_t, 64> buffer{};
    for (int i = 0; i < 4 && line.ReadSome(buffer) > 0; ++i) {
    }
    EXPECT_EQ(line.ReadSome(buffer), 0u);
    EXPECT_TRUE(line.CarrierLost());
    EXPECT_EQ(line.WriteSome(page), page.size()) << "a gone caller's output is dropped, not held";
  }
}

std::string MomentName(const ::testing::TestParamInfo<Moment>& moment) {
  constexpr std::array<const char*, 4> kNames{"Idle", "AfterInput", "DuringXoff", "DuringFullBuffer"};
  return kNames[static_cast<std::size_t>(moment.param)];
}

INSTANTIATE_TEST_SUITE_P(Moments, TtyLineHangUp,
                         ::testing::Values(Moment::Idle, Moment::AfterInput, Moment::DuringXoff,
                                           Moment::DuringFullBuffer),
                         MomentName);

TEST(TtyLine, RefusesWhatIsNotATerminal) {
  char fileName[] = "/tmp/nd-not-a-tty-XXXXXX";
  UniqueFd file(mkstemp(fileName));
  ASSERT_TRUE(file.Valid());
  unlink(fileName);
  EXPECT_EQ(test::ThrownNumber([&] { TtyLine line(std::move(file), 3); }), 57);
  EXPECT_EQ(test::ThrownNumber([] { TtyLine line(UniqueFd(open("/dev/null", O_RDWR | O_CLOEXEC)), 3); }), 57);
}

}  // namespace
}  // namespace nd
