// A caller who holds output with XOFF: a short hold loses nothing, but no hold can keep the session
// past F10, the time limit or the inactivity limit.
#include <gtest/gtest.h>

#include <string>

#include "door/base/Failure.h"
#include "door/screens/MainMenu.h"
#include "door/screens/RunSession.h"
#include "door/session/Exits.h"
#include "door/session/Output.h"
#include "door/session/PollPoint.h"
#include "door/session/Startup.h"
#include "support/FakePlatform.h"

namespace nd {
namespace {

using test::FakeDoor;

constexpr Millis kMinute = 60'000;

// A remote caller at the menu whose output is held from the start for holdFor milliseconds.
void StartHeld(FakeDoor& door, Millis holdFor, int timeLeft = 30) {
  SetConstants(door.s);
  door.s.BBSName = "Night Owl BBS";
  door.ConnectCaller("MONO");
  door.s.TimeLeft = static_cast<std::int16_t>(timeLeft);
  door.events.ArmF10();
  door.events.ArmMinute();
  door.caller.heldUntil = door.clock.now + holdFor;
}

void RunMenu(FakeDoor& door) {
  try {
    MainMenu(door.s);
  } catch (const SessionEnded&) {
  }
}

TEST(HeldOutput, AShortHoldOnlyDelaysTheOutput) {
  FakeDoor door;
  StartHeld(door, 30'000);
  door.caller.input.emplace(door.clock.now + 40'000, "x");
  door.caller.input.emplace(door.clock.now + 40'100, "\r");
  RunMenu(door);
  EXPECT_EQ(door.s.ExitReason, ExitChoice);
  EXPECT_NE(door.caller.received.find("Your Choice => x\r\n"), std::string::npos);
  EXPECT_NE(door.caller.received.find("Returning You to Night Owl BBS"), std::string::npos);
}

TEST(HeldOutput, F10EndsTheSessionWhileTheCallerHoldsOutput) {
  FakeDoor door;
  StartHeld(door, 10 * kMinute);
  const Millis pressed = door.clock.now + 5'000;
  door.keyboard.PressF10(pressed);
  RunMenu(door);
  EXPECT_EQ(door.s.ExitReason, ExitSysop);
  // The farewell gets a moment to move, then the held output is given up.
  EXPECT_LE(door.clock.now - pressed, kEndingHoldLimit + 200);
  EXPECT_EQ(door.caller.closed, 1);
  EXPECT_NE(door.Screen().find("Sysop has requested that you return to Night Owl BBS"), std::string::npos);
}

TEST(HeldOutput, TheTimeLimitEndsTheSessionWhileTheCallerHoldsOutput) {
  FakeDoor door;
  const Millis start = door.clock.now;
  StartHeld(door, 10 * kMinute, 1);
  RunMenu(door);
  EXPECT_EQ(door.s.ExitReason, ExitTimeUp);
  EXPECT_LE(door.clock.now - start, kMinute + kEndingHoldLimit + 200);
}

TEST(HeldOutput, AHoldAsLongAsTheInactivityLimitGivesWay) {
  FakeDoor door;
  const Millis start = door.clock.now;
  StartHeld(door, 60 * kMinute);
  RunMenu(door);
  // The menu waits for an answer with its output still held; the read's inactivity limit ends it.
  EXPECT_EQ(door.s.ExitReason, ExitIdle);
  EXPECT_LE(door.clock.now - start, 7 * kMinute);
}

// Keys the caller types while output is held wait for the next read; they do not wake the wait for
// room again and again.
TEST(HeldOutput, TypingWhileOutputIsHeldDoesNotSpinTheWait) {
  FakeDoor door;
  StartHeld(door, 60'000);
  const Millis heldUntil = door.caller.heldUntil;
  door.caller.input.emplace(door.clock.now + 10'000, "x");
  door.s.OutText = std::string(100 * 1024, 'n');
  SendLine(door.s);
  door.s.OutText = "after";
  SendLine(door.s);
  EXPECT_GE(door.clock.now, heldUntil);
  EXPECT_LE(door.waiter.waits, 3);
  EXPECT_EQ(door.caller.input.size(), 1u) << "the typed key is left for the next read";
}

// The same for a key the sysop presses: it stays queued for the next read, and the wait for room does
// not return for it again and again.
TEST(HeldOutput, SysopKeysWhileOutputIsHeldDoNotSpinTheWait) {
  FakeDoor door;
  StartHeld(door, 60'000);
  const Millis heldUntil = door.caller.heldUntil;
  door.keyboard.Press(door.clock.now + 10'000, "x");
  door.s.OutText = std::string(100 * 1024, 'n');
  SendLine(door.s);
  door.s.OutText = "after";
  SendLine(door.s);
  EXPECT_GE(door.clock.now, heldUntil);
  EXPECT_LE(door.waiter.waits, 3);
  EXPECT_EQ(door.events.ReadKey(), "x") << "the key is left for the next read";
}

// A hold that gave way costs only the output it held: a short hold later loses nothing.
TEST(HeldOutput, AShortHoldAfterABrokenHoldLosesNothing) {
  FakeDoor door;
  const Millis start = door.clock.now;
  StartHeld(door, 4 * kMinute);
  door.s.OutText = std::string(100 * 1024, 'L');
  SendLine(door.s);
  door.s.OutText = "next";
  SendLine(door.s);  // its poll point waits for room until the hold gives way
  EXPECT_GE(door.clock.now - start, kHoldLimit);
  EXPECT_EQ(door.caller.received.find('L'), std::string::npos);

  door.caller.heldUntil = door.clock.now + 30'000;  // a brief XOFF, or a slow modem's full buffer
  std::string expected = "next\r\n";
  for (char c : std::string("abc")) {
    door.s.OutText = std::string(40 * 1024, c);
    expected += door.s.OutText + "\r\n";
    SendLine(door.s);
  }
  door.s.OutText = "end";
  expected += "end\r\n";
  SendLine(door.s);
  ASSERT_TRUE(AwaitOutput(door.s, 0, kHoldLimit));
  EXPECT_EQ(door.caller.received, expected);
  EXPECT_EQ(door.s.ExitReason, ExitError) << "the session went on";
}

}  // namespace
}  // namespace nd
