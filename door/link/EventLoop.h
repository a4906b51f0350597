// The door's one place for waiting and events: the minute deadline, the F10 key, stop signals,
// the sysop's keys and the redraw of the console. Every wait is a single poll() whose timeout is
// the next minute deadline, so a waiting door uses no CPU.
#pragma once

#include <deque>
#include <span>
#include <string>

#include "door/link/Clock.h"
#include "door/link/Console.h"
#include "door/link/Keyboard.h"

namespace nd {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Blocks until a descriptor is readable or hung up, or until the deadline passes.
  virtual void WaitUntil(std::span<const int> fds, Millis deadline) = 0;
};

class PollWaiter final : public Waiter {
 public:
  explicit PollWaiter(Clock& clock) : clock_(clock) {}
  void WaitUntil(std::span<const int> fds, Millis deadline) override;

 private:
  Clock& clock_;
};

enum class Event { None, SysopKey, Minute, Stop };

class EventLoop {
 public:
  static constexpr Millis kMinute = 60'000;
  static constexpr Millis kNever = INT64_MAX / 2;

  // keyboard and view may be null (no terminal); the console is what the view draws.
  EventLoop(Clock& clock, Waiter& waiter, Keyboard* keyboard, View* view, const Console& console);

  void ArmF10() { f10Armed_ = true; }
  void ArmMinute();

  // At a poll point: the raised event whose handler may run now, taken off; None when there is none.
  // F10 comes before the minute, and a stop signal before both.
  Event NextEvent();
  // A handler's own event is held while it runs; an occurrence meanwhile stays raised for later.
  void SetHeld(Event event, bool held);
  // Whether an event that ends the session waits to be delivered: F10, a stop signal, or the minute
  // event when timeLeft has at most one minute left. Looked at while output is held, outside any
  // poll point, so the keys are taken in and the console drawn here too.
  bool EndingDue(int timeLeft);
  // From the error trap on, no event is delivered any more.
  void HoldAll() { allHeld_ = true; }

  // ReadKey of the console: "" when no key waits, else one character or 0 and a scan code.
  std::string ReadKey();
  // Draws the console, then blocks until a key, caller input on lineFd, a signal or the minute deadline,
  // or for at most maxWait milliseconds when that is not negative.
  void Wait(int lineFd, Millis maxWait = -1);
  // The same for a wait that reads no keys (the terminal's answer at start-up): keys already taken in
  // stay for the next read and do not end it.
  void WaitForLine(int lineFd, Millis maxWait);
  // Blocks for at most the given time, waking only for a stop signal (the last screen's linger).
  void Pause(Millis duration);
  // Draws the console now if it changed.
  void Render();

  Clock& clock() { return clock_; }

 private:
  void TakeKeys();
  void CheckMinute(Millis now);
  void Block(int lineFd, Millis maxWait);
  bool F10Deliverable() const { return f10Raised_ && !f10Held_; }
  bool MinuteDeliverable() const { return minuteRaised_ && !minuteHeld_; }

  Clock& clock_;
  Waiter& waiter_;
  Keyboard* keyboard_;
  View* view_;
  const Console& console_;

  std::deque<std::string> keys_;
  bool f10Armed_ = false;
  bool f10Raised_ = false;
  bool f10Held_ = false;
  bool minuteArmed_ = false;
  bool minuteRaised_ = false;
  bool minuteHeld_ = false;
  bool stopDelivered_ = false;
  bool allHeld_ = false;
  Millis minuteDeadline_ = kNever;
  Millis lastKeyCheck_ = -kNever;
  Millis lastRender_ = -kNever;
};

}  // namespace nd
