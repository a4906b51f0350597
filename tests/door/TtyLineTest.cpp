// The terminal-device line on real pseudo-terminal pairs: the master side plays the caller's modem.
#include "door/link/TtyLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "door/link/Signals.h"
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
    pollfd ready{line.Fd(), POLLIN, 0};
    if (poll(&ready, 1, 2000) <= 0) break;
    const std::size_t n = line.ReadSome(buffer);
    if (n == 0 && line.CarrierLost()) break;
    got.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return got;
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

  line.Write(AllBytes());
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
  std::atomic<bool> written{false};
  std::thread writer([&] {
    line.Write(page);
    written = true;
  });
  EXPECT_EQ(pty.Receive(1, 300ms), "") << "output went out during XOFF";
  EXPECT_FALSE(written);

  pty.Send(std::string{kXon});
  EXPECT_EQ(pty.Receive(page.size()), page);
  writer.join();
  EXPECT_TRUE(written);

  pty.Send("B");
  EXPECT_EQ(ReadFromLine(line, 1), "B");
  EXPECT_FALSE(line.CarrierLost());
}

TEST(TtyLine, DiscardInputDropsWhatArrivedBefore) {
  PtyPair pty;
  TtyLine line(pty.OpenSlave(), 3);
  pty.Send("typed ahead");
  pollfd ready{line.Fd(), POLLIN, 0};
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
      writer = std::thread([&] { line.Write(page); });  // held: nobody reads the master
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
    line.Write(page);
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

// A stop signal ends a wait on held output; run in a child so the process-wide stop flag stays clear.
TEST(TtyLineDeathTest, StopSignalDropsHeldOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopSignals signals;
        PtyPair pty;
        TtyLine line(pty.OpenSlave(), 3);
        pty.Send(std::string{kXoff} + "A");
        if (ReadFromLine(line, 1) != "A") std::_Exit(2);
        std::thread stopper([] {
          std::this_thread::sleep_for(50ms);
          std::raise(SIGTERM);
        });
        line.Write(std::string(64 * 1024, 's'));
        stopper.join();
        std::_Exit(StopRequested() && !line.CarrierLost() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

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
