// The door's one place for waiting and events: the minute deadline, the F10 key, stop signals,
// the sysop's keys, the redraw of the console, and room for output on the caller's line and on the
// sysop's terminal. Every wait is a single poll() whose timeout is the next deadline, so a waiting
// door uses no CPU.
#pragma once

#include <poll.h>

#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "door/link/Clock.h"
#include "door/link/Console.h"
#include "door/link/Keyboard.h"
#include "door/link/Line.h"
#include "shared/UniqueFd.h"

namespace nd {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // Blocks until one of the descriptors is ready for what its events ask (or hung up), or until the
  // deadline passes, and fills in revents. Entries with a negative descriptor are left out.
  virtual void WaitUntil(std::span<pollfd> fds, Millis deadline) = 0;
  // The descriptor is about to be closed: nothing of it may outlast the close.
  virtual void Forget(int /*fd*/) {}
};

class PollWaiter final : public Waiter {
 public:
  explicit PollWaiter(Clock& clock) : clock_(clock) {}
  void WaitUntil(std::span<pollfd> fds, Millis deadline) override;

 private:
  Clock& clock_;
};

// The same answers as PollWaiter from a set of descriptors the kernel keeps between waits (epoll):
// a door showing pages waits once a page on the same few descriptors, and rebuilding the set every
// time cost it a tenth of its rate on a fast socket. Only what changed since the last wait (a
// descriptor, or what is asked of it) goes to the kernel. A wait the set cannot mirror (a descriptor
// named twice, or one epoll refuses, such as a regular file) is a poll() of its own.
//
// The set holds open files, not numbers: a descriptor closed while its file stays open elsewhere (the
// host's copy of a socket, standard input behind a duplicate) would stay in it and go on reporting
// under its old entry. So whoever closes a descriptor that may be in the set forgets it first
// (Forget()), and every event is checked against the descriptor its entry asks about now: one that
// names another (a close nobody was told of) is dropped, and the set is built afresh.
class EpollWaiter final : public Waiter {
 public:
  explicit EpollWaiter(Clock& clock);
  void WaitUntil(std::span<pollfd> fds, Millis deadline) override;
  void Forget(int fd) override;

 private:
  struct Watched {
    int fd = -1;
    short events = 0;
    bool inSet = false;  // false: epoll refused it, and every wait naming it is a poll()
  };
  // Brings the set in line with the wait's entries; false when this wait must be a poll().
  bool Mirror(std::span<pollfd> fds);
  // A new, empty set in place of one that holds an entry nobody can take out any more.
  void Rebuild();

  Clock& clock_;
  PollWaiter fallback_;
  UniqueFd epoll_;
  std::vector<Watched> watched_;  // by the entry's place in the wait
};

enum class Event { None, SysopKey, Minute, Stop };

class EventLoop {
 public:
  static constexpr Millis kMinute = 60'000;
  static constexpr Millis kNever = INT64_MAX / 2;

  // keyboard and view may be null (no terminal); the console is what the view draws.
  EventLoop(Clock& clock, Waiter& waiter, Keyboard* keyboard, View* view, const Console& console);

  // Decides once whether the sysop's terminal is drawn on, given the caller's line descriptor (-1 when
  // there is none): called at start-up once the line is open, or by the first failure before that.
  using ConsoleOpener = std::function<void(int callerFd)>;
  void SetConsoleOpener(ConsoleOpener opener) { consoleOpener_ = std::move(opener); }
  void OpenConsole(int callerFd);
  // With the console the only user (LOCAL), a console that hangs up ends the session as a stop signal.
  void EndWithConsole() { endWithConsole_ = true; }

  void ArmF10() { f10Armed_ = true; }
  void ArmMinute();

  // At a poll point: the raised event whose handler may run now, taken off; None when there is none.
  // F10 comes before the minute, and a stop signal before both.
  Event NextEvent();
  // A handler's own event is held while it runs; an occurrence meanwhile stays raised for later.
  void SetHeld(Event event, bool held);
  // From the error trap on, no event is delivered any more.
  void HoldAll() { allHeld_ = true; }

  // ReadKey of the console: "" when no key waits, else one character or 0 and a scan code.
  std::string ReadKey();
  // Draws the console, then blocks until a key, caller input, room for the caller's pending output, a
  // signal or the minute deadline, or for at most line.maxWait milliseconds when that is not negative.
  // Frames of the console still on their way go on meanwhile.
  void Wait(const LineWatch& line);
  // The same for a wait that reads no keys (the terminal's answer at start-up, room for held output):
  // keys already taken in stay for the next read and do not end it.
  void WaitForLine(const LineWatch& line);
  // Blocks for at most the given time, ended early only by a stop signal (the last screen's linger);
  // the last frame goes on to the terminal meanwhile.
  void Pause(Millis duration);
  // Whether a wait would watch nothing but the caller's line (and the stop signal and the minute, which
  // the poll points serve by themselves): no sysop's keyboard, no frame on its way to the console.
  bool OnlyTheLineToWaitFor() const {
    return (!keyboard_ || keyboard_->Fd() < 0) && (!view_ || view_->PendingOutputFd() < 0);
  }
  // Draws the console now if it changed.
  void Render();
  // A descriptor of the caller's line is about to be closed (see EpollWaiter).
  void ForgetDescriptor(int fd) { waiter_.Forget(fd); }

  Clock& clock() { return clock_; }

 private:
  void TakeKeys();
  void CheckMinute(Millis now);
  void LoseConsole();
  bool StopDeliverable() const;
  bool EventDue() const;
  void Block(const LineWatch& line);
  bool F10Deliverable() const { return f10Raised_ && !f10Held_; }
  bool MinuteDeliverable() const { return minuteRaised_ && !minuteHeld_; }

  Clock& clock_;
  Waiter& waiter_;
  Keyboard* keyboard_;
  View* view_;
  const Console& console_;
  ConsoleOpener consoleOpener_;
  bool consoleOpened_ = false;
  bool consoleLost_ = false;
  bool endWithConsole_ = false;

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
