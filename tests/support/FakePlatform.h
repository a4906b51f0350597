// Deterministic stand-ins for time, the sysop's keyboard and the caller's line, so that whole
// sessions (a thousand minutes, an idle caller) run in milliseconds.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "door/link/Clock.h"
#include "door/link/Console.h"
#include "door/link/EventLoop.h"
#include "door/link/Keyboard.h"
#include "door/link/Line.h"
#include "door/link/SerialKit.h"
#include "door/session/Session.h"

namespace nd::test {

class FakeClock final : public Clock {
 public:
  Millis Now() override { return now; }
  WallTime WallNow() override { return wall; }
  Millis now = 1'000'000;
  WallTime wall{1994, 3, 5, 14, 7, 9};
};

// What the caller's side of a scripted line holds: bytes sent by the door and input still to come.
struct CallerScript {
  std::string received;                              // everything the door sent
  std::multimap<Millis, std::string> input;          // caller bytes by arrival time
  Millis hangUpAt = EventLoop::kNever;               // carrier drops at this time
  // A pseudo-terminal's hang-up wakes a waiting poll(); a modem's carrier detect going low does not,
  // and the line asks to be looked at every carrierCheckInterval milliseconds instead.
  bool hangUpWakes = true;
  Millis writeFailsAt = EventLoop::kNever;  // from this time on the device answers writes with an I/O error
  // The caller holds output (XOFF) until this time: the line takes nothing, and a wait for room lasts
  // until then.
  Millis heldUntil = -1;
  // A fast caller: once what the door sent ends with this prompt, the answer is on the line by the
  // door's next read, however soon that comes.
  std::string prompt;
  std::string answer;
  bool answerOnItsWay = false;
  Millis carrierCheckInterval = -1;
  int opened = 0;
  int closed = 0;
};

class ScriptedLine final : public Line {
 public:
  ScriptedLine(FakeClock& clock, CallerScript& script) : clock_(clock), script_(script) { ++script_.opened; }
  ~ScriptedLine() override { ++script_.closed; }
  // Not a descriptor (poll() leaves negative ones out): how the fake waiter knows the line's entry.
  static constexpr int kFd = -2;
  int InputFd() const override { return kFd; }
  std::size_t ReadSome(std::span<std::uint8_t> buffer) override;
  void DiscardInput() override;
  bool CarrierLost() override { return clock_.now >= script_.hangUpAt; }
  std::int64_t CarrierCheckInterval() const override { return script_.carrierCheckInterval; }
  std::size_t WriteSome(std::string_view bytes) override;

 private:
  FakeClock& clock_;
  CallerScript& script_;
};

// Keys the sysop presses at given times; "F10" stands for the F10 key.
class ScriptedKeyboard final : public Keyboard {
 public:
  explicit ScriptedKeyboard(FakeClock& clock) : clock_(clock) {}
  int Fd() const override { return -1; }
  std::vector<KeyPress> TakeKeys() override;
  void Press(Millis at, std::string bytes) { keys_.emplace(at, KeyPress{std::move(bytes), false}); }
  void PressF10(Millis at) { keys_.emplace(at, KeyPress{{}, true}); }
  Millis NextAt() const { return keys_.empty() ? EventLoop::kNever : keys_.begin()->first; }

 private:
  FakeClock& clock_;
  std::multimap<Millis, KeyPress> keys_;
};

// Waiting moves the fake clock to the deadline or the next scripted key or caller byte.
class FakeWaiter final : public Waiter {
 public:
  FakeWaiter(FakeClock& clock, ScriptedKeyboard& keyboard, CallerScript& caller)
      : clock_(clock), keyboard_(keyboard), caller_(caller) {}
  void WaitUntil(std::span<pollfd> fds, Millis deadline) override;
  int waits = 0;

 private:
  FakeClock& clock_;
  ScriptedKeyboard& keyboard_;
  CallerScript& caller_;
};

// A whole door on fakes: the console, the events and a serial kit whose port opens a scripted line.
struct FakeDoor {
  FakeDoor();
  // Makes the session a remote caller's, with the colour table loaded for the graphics mode.
  void ConnectCaller(const std::string& graphicsMode);
  // The text of console row r (1-based), trailing blanks removed, in code page 437.
  std::string Row(int r) const;
  std::string Screen() const;  // all 25 rows, one per line

  FakeClock clock;
  CallerScript caller;
  ScriptedKeyboard keyboard{clock};
  FakeWaiter waiter{clock, keyboard, caller};
  Console console;
  EventLoop events{clock, waiter, &keyboard, nullptr, console};
  SerialKit kit;
  Session s{console, events, kit};
  Millis start = clock.now;
};

// Keys typed at the console one after another, each a millisecond after the last.
void TypeAt(FakeDoor& door, Millis at, const std::string& text);

}  // namespace nd::test
