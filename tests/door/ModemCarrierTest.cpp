// A modem's carrier on the terminal line: a pseudo-terminal plays the device, and its modem lines are
// read through the line's seam, since a pseudo-terminal has none. DCD going low wakes no poll(): the
// door must look at it on its own, every 250 ms while it waits.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "door/base/Failure.h"
#include "door/link/Clock.h"
#include "door/link/Console.h"
#include "door/link/EventLoop.h"
#include "door/link/SerialKit.h"
#include "door/link/TtyLine.h"
#include "door/session/Input.h"
#include "door/session/Output.h"
#include "door/session/Session.h"
#include "door/session/Startup.h"
#include "support/PtyPair.h"

namespace nd {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// The modem lines a test sets; DTR and RTS as the door raised them, DCD as the caller's modem has it.
struct Modem {
  std::atomic<bool> carrier{true};
  std::atomic<int> reads{0};
  ModemLinesReader Reader() {
    return [this](int, int& lines) {
      ++reads;
      lines = TIOCM_DTR | TIOCM_RTS | (carrier ? TIOCM_CAR : 0);
      return true;
    };
  }
};

TEST(ModemCarrier, TheLineAsksToBeLookedAtEvery250msAndFollowsDcd) {
  test::PtyPair pty;
  Modem modem;
  TtyLine line(pty.OpenSlave(), 3, modem.Reader());
  EXPECT_EQ(line.CarrierCheckInterval(), 250);
  EXPECT_FALSE(line.CarrierLost());
  modem.carrier = false;
  // A recent answer is reused for up to 20 ms between output pieces.
  const auto seenBy = Steady::now() + 1s;
  while (!line.CarrierLost() && Steady::now() < seenBy) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(line.CarrierLost());

  TtyLine withoutModemLines(pty.OpenSlave(), 3);
  EXPECT_EQ(withoutModemLines.CarrierCheckInterval(), -1) << "a pseudo-terminal's hang-up wakes poll() itself";
}

// DTR and RTS are raised while the door holds the line, and the door lowers again only those it raised
// itself: the lines it found (DTR of a BBS that keeps its modem on line, RTS, DCD and the modem's other
// lines) are as they were when the line is given back.
TEST(ModemCarrier, TheModemLinesAreLeftExactlyAsFound) {
  test::PtyPair pty;
  for (const int found : {0, TIOCM_DTR, TIOCM_RTS, TIOCM_DTR | TIOCM_RTS, TIOCM_DTR | TIOCM_CAR | TIOCM_DSR | TIOCM_CTS}) {
    int lines = found;
    int changes = 0;
    const auto read = [&lines](int, int& now) {
      now = lines;
      return true;
    };
    const auto change = [&lines, &changes](int, unsigned long request, int bits) {
      ++changes;
      if (request == TIOCMBIS) lines |= bits;
      if (request == TIOCMBIC) lines &= ~bits;
    };
    {
      TtyLine line(pty.OpenSlave(), 3, read, change);
      EXPECT_EQ(lines, found | TIOCM_DTR | TIOCM_RTS) << "found " << found << ": held with DTR and RTS up";
    }
    EXPECT_EQ(lines, found) << "found " << found;
    EXPECT_GT(changes, 0) << "the lines were changed through the seam";
  }
}

// The whole wait for a caller's answer on real parts: the clock, poll(), the line. The caller's modem
// drops the carrier while the door waits; the session ends with the carrier-loss ending.
TEST(ModemCarrier, ADcdDropWhileTheDoorWaitsEndsTheSessionWithinTheInterval) {
  test::PtyPair pty;
  Modem modem;
  SystemClock clock;
  PollWaiter waiter(clock);
  Console console;
  EventLoop events(clock, waiter, nullptr, nullptr, console);
  SerialKit kit([&](int, int, int handshake) -> std::unique_ptr<Line> {
    return std::make_unique<TtyLine>(pty.OpenSlave(), handshake, modem.Reader());
  });
  Session s{console, events, kit};
  SetConstants(s);
  s.LocalMode = 0;
  s.GraphicsMode = "MONO";
  SetMonoCodes(s);
  s.TimeLeft = 100;
  kit.OpenPort(1, 0, 0, 0, 0, 3);
  events.ArmMinute();

  std::atomic<Steady::rep> droppedAt{0};
  std::thread caller([&] {
    std::this_thread::sleep_for(300ms);  // the door sits in its wait by then
    droppedAt = Steady::now().time_since_epoch().count();
    modem.carrier = false;
  });
  bool ended = false;
  try {
    GetLine(s);
  } catch (const SessionEnded&) {
    ended = true;
  }
  const auto endedAt = Steady::now();
  caller.join();
  ASSERT_TRUE(ended) << "the read went on after the carrier dropped";
  EXPECT_EQ(s.ExitReason, ExitNoCarrier);
  // 250 ms at most, with room for a loaded machine; without the interval the wait would last until the
  // minute's deadline.
  const auto late = endedAt - Steady::time_point(Steady::duration(droppedAt.load()));
  EXPECT_LT(late, 250ms + 500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(late).count() << " ms";
  EXPECT_GE(late, 0ms);
}

}  // namespace
}  // namespace nd
