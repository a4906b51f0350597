// A caller who holds output with XOFF: a short hold loses nothing, but no hold can keep the session
// past F10, the time limit or the inactivity limit.
#include <gtest/gtest.h>

#include <string>

#include "door/base/Failure.h"
#include "door/screens/MainMenu.h"
#include "door/screens/RunSession.h"
#include "door/session/Exits.h"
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
  // The menu's output gives way after three minutes; the answer then never comes.
  EXPECT_EQ(door.s.ExitReason, ExitIdle);
  EXPECT_LE(door.clock.now - start, 7 * kMinute);
}

}  // namespace
}  // namespace nd
