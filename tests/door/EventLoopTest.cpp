// The minute and F10 events: when they are raised, held and delivered; the waiter the door waits in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "door/link/SerialKit.h"
#include "door/link/SocketLine.h"
#include "fixtures/bbs/ScratchFolder.h"
#include "shared/UniqueFd.h"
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

// The door's waiter keeps its descriptors in an epoll set between waits; whatever the waits ask, in
// whatever order, it answers as a poll() of the same entries would.
TEST(EpollWaiter, AnswersAsPollDoesWhileItsSetFollowsTheWaits) {
  SystemClock clock;
  EpollWaiter kept(clock);
  PollWaiter plain(clock);
  int first[2];
  int second[2];
  ASSERT_EQ(pipe2(first, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(second, O_CLOEXEC), 0);
  UniqueFd firstRead(first[0]), firstWrite(first[1]), secondRead(second[0]), secondWrite(second[1]);
  test::ScratchFolder folder;
  folder.Write("plain.txt", "x");
  UniqueFd regular(open("plain.txt", O_RDONLY | O_CLOEXEC));
  const auto same = [&](std::vector<pollfd> fds, const std::string& what) {
    std::vector<pollfd> theirs = fds;
    kept.WaitUntil(fds, clock.Now());  // a deadline of now: the answer as things stand
    plain.WaitUntil(theirs, clock.Now());
    for (std::size_t i = 0; i < fds.size(); ++i) {
      EXPECT_EQ(fds[i].revents, theirs[i].revents) << what << ", entry " << i;
    }
    return fds;
  };
  const short in = POLLIN | POLLRDHUP;
  same({{firstRead.Get(), in, 0}, {-1, 0, 0}, {secondRead.Get(), in, 0}}, "nothing ready");
  ASSERT_EQ(write(firstWrite.Get(), "k", 1), 1);
  EXPECT_EQ(same({{firstRead.Get(), in, 0}, {-1, 0, 0}, {secondRead.Get(), in, 0}}, "a byte")[0].revents & POLLIN, POLLIN);
  EXPECT_EQ(same({{firstRead.Get(), 0, 0}, {firstWrite.Get(), POLLOUT, 0}, {secondRead.Get(), in, 0}},
                 "no longer asked for input; room asked for")[1].revents,
            POLLOUT);
  same({{secondRead.Get(), in, 0}, {firstRead.Get(), in, 0}}, "descriptors moved to other entries, one left out");
  same({{secondRead.Get(), in, 0}, {-1, 0, 0}, {-1, 0, 0}, {firstRead.Get(), in, 0}}, "more entries than before");
  same({{firstRead.Get(), in, 0}, {firstRead.Get(), POLLOUT, 0}}, "one descriptor twice: a poll() of its own");
  same({{regular.Get(), POLLIN, 0}, {firstRead.Get(), in, 0}}, "a regular file, which epoll refuses");
  same({{regular.Get(), POLLIN, 0}, {firstRead.Get(), in, 0}}, "the same again");
  firstWrite.Reset();
  EXPECT_NE(same({{firstRead.Get(), in, 0}}, "the writer gone")[0].revents & POLLHUP, 0);
  // A descriptor the door closes is left out of its next wait; its number may then name another file.
  same({{secondRead.Get(), POLLIN, 0}}, "watched");
  const int number = secondRead.Get();
  secondRead.Reset();
  same({{-1, 0, 0}}, "closed, left out");
  ASSERT_EQ(dup2(firstRead.Get(), number), number);
  UniqueFd reused(number);
  EXPECT_NE(same({{reused.Get(), POLLIN, 0}}, "the number taken again")[0].revents, 0);
}

// A socket the host keeps open after the door closes its own descriptor of it: its file lives on, and
// so would its entry in the set. Afterwards the caller's side becomes readable, and a wait on another
// descriptor in the same entry (one that nothing makes ready) must neither get the old event nor
// return before its deadline.
TEST(EpollWaiter, ADescriptorClosedWhileTheHostKeepsItsFileLeavesNothingBehind) {
  for (const bool forgotten : {true, false}) {
    SCOPED_TRACE(forgotten ? "forgotten before the close" : "closed without a word");
    SystemClock clock;
    EpollWaiter waiter(clock);
    int pair[2];
    int quiet[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(pipe2(quiet, O_CLOEXEC), 0);
    UniqueFd door(pair[0]), caller(pair[1]), quietRead(quiet[0]), quietWrite(quiet[1]);
    const UniqueFd hostCopy(fcntl(door.Get(), F_DUPFD_CLOEXEC, 0));
    std::vector<pollfd> fds{{door.Get(), POLLIN | POLLRDHUP, 0}};
    waiter.WaitUntil(fds, clock.Now());
    if (forgotten) waiter.Forget(door.Get());
    door.Reset();
    ASSERT_EQ(write(caller.Get(), "k", 1), 1);
    for (int wait = 0; wait < 2; ++wait) {
      std::vector<pollfd> other{{quietRead.Get(), POLLIN, 0}};
      const auto start = std::chrono::steady_clock::now();
      waiter.WaitUntil(other, clock.Now() + 40);
      const auto waited = std::chrono::steady_clock::now() - start;
      EXPECT_EQ(other[0].revents, 0) << "wait " << wait << ": the closed descriptor's event given to another";
      // Closed without a word, the first wait may end early on the stale entry; never a second one.
      // (The clock is coarse: the deadline may come a tick early.)
      if (forgotten || wait == 1) {
        EXPECT_GE(waited, std::chrono::milliseconds(25)) << "wait " << wait << " ended early";
      }
    }
  }
}

// The minute can pass between the poll point that looked at the clock and the wait that follows: a wait
// whose deadline is already behind it returns at once, however long ago that was. Should it block,
// the byte written after five seconds ends it and the test fails instead of hanging.
TEST(Waiter, AWaitThatStartsPastItsDeadlineReturnsAtOnce) {
  SystemClock clock;
  EpollWaiter kept(clock);
  PollWaiter plain(clock);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
  for (Waiter* waiter : {static_cast<Waiter*>(&kept), static_cast<Waiter*>(&plain)}) {
    for (const Millis past : {Millis{1}, EventLoop::kMinute, Millis{INT32_MAX} + 5}) {
      std::vector<pollfd> fds = {{readEnd.Get(), POLLIN, 0}};
      auto waited = std::async(std::launch::async, [&] { waiter->WaitUntil(fds, clock.Now() - past); });
      const bool returned = waited.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
      char byte = 0;
      if (!returned) {
        EXPECT_EQ(write(writeEnd.Get(), "x", 1), 1);
        waited.get();
        EXPECT_EQ(read(readEnd.Get(), &byte, 1), 1);
      }
      EXPECT_TRUE(returned) << (waiter == &kept ? "epoll" : "poll") << ", " << past << " ms past the deadline";
    }
  }
}

// The kit tells of each of its line's descriptors while they are still open, whichever way it is
// closed.
TEST(SerialKit, TellsOfTheLinesDescriptorBeforeClosingIt) {
  for (const bool byDestruction : {false, true}) {
    SCOPED_TRACE(byDestruction ? "destroyed" : "ClosePort()");
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const UniqueFd caller(pair[1]);
    const int lineFd = pair[0];
    std::vector<int> told;
    {
      SerialKit kit([](int, int, int) -> std::unique_ptr<Line> { return nullptr; });
      kit.SetBeforeClose([&told](int fd) {
        EXPECT_NE(fcntl(fd, F_GETFD), -1) << "already closed";
        told.push_back(fd);
      });
      kit.OpenLine(std::make_unique<SocketLine>(UniqueFd(lineFd)));
      if (!byDestruction) kit.ClosePort();
    }
    EXPECT_EQ(told, std::vector<int>{lineFd});
  }
}

}  // namespace
}  // namespace nd
