// The minute and F10 events: when they are raised, held and delivered.
#include <gtest/gtest.h>

#include "support/FakePlatform.h"

namespace nd {
namespace {

using test::FakeDoor;

TEST(EventLoop, TheMinuteIsCountedFromArmingAndMissedIntervalsCountOnce) {
  FakeDoor door;
  door.clock.now += 12'345;  // arming time is not a multiple of anything
  door.events.ArmMinute();
  const Millis armed = door.clock.now;
  door.clock.now = armed + 59'999;
  EXPECT_EQ(door.events.NextEvent(), Event::None);
  door.clock.now = armed + 60'000;
  EXPECT_EQ(door.events.NextEvent(), Event::Minute);
  EXPECT_EQ(door.events.NextEvent(), Event::None);
  door.clock.now = armed + 150'000 + 60'000;  // two and a half intervals without a poll point
  EXPECT_EQ(door.events.NextEvent(), Event::Minute);
  EXPECT_EQ(door.events.NextEvent(), Event::None);
  door.clock.now = armed + 240'000;
  EXPECT_EQ(door.events.NextEvent(), Event::Minute);
}

TEST(EventLoop, AHeldEventIsDeliveredOnceAfterItsHandlerReturns) {
  FakeDoor door;
  door.events.ArmMinute();
  door.events.ArmF10();
  door.clock.now += 60'000;
  ASSERT_EQ(door.events.NextEvent(), Event::Minute);
  door.events.SetHeld(Event::Minute, true);
  door.clock.now += 120'000;  // two more minutes while the handler runs
  door.keyboard.PressF10(door.clock.now);
  EXPECT_EQ(door.events.NextEvent(), Event::SysopKey) << "the other event still runs inside a handler";
  EXPECT_EQ(door.events.NextEvent(), Event::None) << "the handler's own event is held";
  door.events.SetHeld(Event::Minute, false);
  EXPECT_EQ(door.events.NextEvent(), Event::Minute);
  EXPECT_EQ(door.events.NextEvent(), Event::None) << "one pending occurrence, not two";
}

TEST(EventLoop, F10NeverReachesReadKeyAndIsIgnoredUntilArmed) {
  FakeDoor door;
  door.keyboard.PressF10(door.clock.now);
  door.keyboard.Press(door.clock.now, "a");
  EXPECT_EQ(door.events.NextEvent(), Event::None);
  EXPECT_EQ(door.events.ReadKey(), "a");
  EXPECT_EQ(door.events.ReadKey(), "");
  door.events.ArmF10();
  door.clock.now += 20;
  door.keyboard.PressF10(door.clock.now);
  EXPECT_EQ(door.events.NextEvent(), Event::SysopKey);
}

TEST(EventLoop, NothingIsDeliveredOnceAllEventsAreHeld) {
  FakeDoor door;
  door.events.ArmMinute();
  door.events.ArmF10();
  door.events.HoldAll();
  door.clock.now += 60'000;
  door.keyboard.PressF10(door.clock.now);
  EXPECT_EQ(door.events.NextEvent(), Event::None);
}

TEST(EventLoop, WaitingSleepsUntilTheMinuteDeadline) {
  FakeDoor door;
  door.events.ArmMinute();
  const Millis armed = door.clock.now;
  door.events.Wait({});
  EXPECT_EQ(door.clock.now, armed + 60'000);
  EXPECT_EQ(door.waiter.waits, 1);
}

// Held output is waited for in the same wait as everything else: it ends when the line takes output.
TEST(EventLoop, WaitingForRoomEndsWhenTheCallersHoldEnds) {
  FakeDoor door;
  door.events.ArmMinute();
  door.caller.heldUntil = door.clock.now + 5'000;
  const Millis before = door.clock.now;
  door.events.Wait(LineWatch{test::ScriptedLine::kFd, test::ScriptedLine::kFd, true, false, -1});
  EXPECT_EQ(door.clock.now, before + 5'000);
}

TEST(EventLoop, WaitingReturnsAtOnceForAnEventAlreadyTakenIn) {
  FakeDoor door;
  door.events.ArmMinute();
  door.events.ArmF10();
  door.events.SetHeld(Event::SysopKey, true);  // as while its handler runs
  door.keyboard.PressF10(door.clock.now);
  EXPECT_EQ(door.events.NextEvent(), Event::None);
  door.events.SetHeld(Event::SysopKey, false);
  const Millis before = door.clock.now;
  door.events.Wait({});
  EXPECT_EQ(door.clock.now, before);
  EXPECT_EQ(door.waiter.waits, 0);
  EXPECT_EQ(door.events.NextEvent(), Event::SysopKey);
}

}  // namespace
}  // namespace nd
