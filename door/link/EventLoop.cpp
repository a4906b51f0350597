#include "door/link/EventLoop.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "door/link/Signals.h"

namespace nd {

namespace {
// During long output the keyboard is looked at and the screen redrawn at most this often,
// so that showing a huge file costs model updates, not system calls or terminal writes.
constexpr Millis kKeyCheckInterval = 10;
constexpr Millis kRenderInterval = 40;
}  // namespace

void PollWaiter::WaitUntil(std::span<const int> fds, Millis deadline) {
  std::array<pollfd, 4> set{};
  nfds_t count = 0;
  for (int fd : fds) {
    if (fd >= 0 && count < set.size()) set[count++] = pollfd{fd, POLLIN, 0};
  }
  const Millis left = std::max<Millis>(0, deadline - clock_.Now());
  const int timeout = left >= EventLoop::kNever / 2 ? -1 : static_cast<int>(std::min<Millis>(left, INT32_MAX));
  if (poll(set.data(), count, timeout) < 0 && errno != EINTR) {
    // Nothing sensible is left to wait on; fall back to sleeping until the deadline.
    poll(nullptr, 0, timeout);
  }
}

EventLoop::EventLoop(Clock& clock, Waiter& waiter, Keyboard* keyboard, View* view, const Console& console)
    : clock_(clock), waiter_(waiter), keyboard_(keyboard), view_(view), console_(console) {}

void EventLoop::ArmMinute() {
  minuteArmed_ = true;
  minuteDeadline_ = clock_.Now() + kMinute;
}

void EventLoop::CheckMinute(Millis now) {
  if (!minuteArmed_ || now < minuteDeadline_) return;
  // Intervals that end while the event is still raised count once.
  minuteRaised_ = true;
  while (minuteDeadline_ <= now) minuteDeadline_ += kMinute;
}

void EventLoop::TakeKeys() {
  if (!keyboard_) return;
  for (auto& key : keyboard_->TakeKeys()) {
    if (key.f10) {
      if (f10Armed_) f10Raised_ = true;
    } else if (!key.bytes.empty()) {
      keys_.push_back(std::move(key.bytes));
    }
  }
}

Event EventLoop::NextEvent() {
  const Millis now = clock_.Now();
  if (now - lastKeyCheck_ >= kKeyCheckInterval) {
    lastKeyCheck_ = now;
    TakeKeys();
  }
  if (now - lastRender_ >= kRenderInterval) Render();
  CheckMinute(now);
  if (allHeld_) return Event::None;
  if (!stopDelivered_ && StopRequested()) {
    stopDelivered_ = true;
    return Event::Stop;
  }
  if (F10Deliverable()) {
    f10Raised_ = false;
    return Event::SysopKey;
  }
  if (MinuteDeliverable()) {
    minuteRaised_ = false;
    return Event::Minute;
  }
  return Event::None;
}

bool EventLoop::EndingDue(int timeLeft) {
  const Millis now = clock_.Now();
  lastKeyCheck_ = now;
  TakeKeys();
  if (now - lastRender_ >= kRenderInterval) Render();
  CheckMinute(now);
  if (allHeld_) return false;
  return StopRequested() || F10Deliverable() || (MinuteDeliverable() && timeLeft <= 1);
}

void EventLoop::SetHeld(Event event, bool held) {
  if (event == Event::SysopKey) f10Held_ = held;
  if (event == Event::Minute) minuteHeld_ = held;
}

std::string EventLoop::ReadKey() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void EventLoop::Render() {
  lastRender_ = clock_.Now();
  if (view_) view_->Render(console_);
}

void EventLoop::Wait(int lineFd, Millis maxWait) {
  // Keys or events taken in since the last poll point (while held output was waiting, say) are
  // already here: the descriptors would not wake for them again.
  if (!keys_.empty() || (!allHeld_ && (F10Deliverable() || MinuteDeliverable()))) return;
  Block(lineFd, maxWait);
}

void EventLoop::WaitForLine(int lineFd, Millis maxWait) {
  if (!allHeld_ && (F10Deliverable() || MinuteDeliverable())) return;
  Block(lineFd, maxWait);
}

void EventLoop::Block(int lineFd, Millis maxWait) {
  Render();
  const std::array<int, 3> fds{keyboard_ ? keyboard_->Fd() : -1, lineFd, StopSignalFd()};
  Millis deadline = minuteArmed_ ? minuteDeadline_ : kNever;
  if (maxWait >= 0) deadline = std::min(deadline, clock_.Now() + maxWait);
  waiter_.WaitUntil(fds, deadline);
  lastKeyCheck_ = clock_.Now();
  TakeKeys();
}

void EventLoop::Pause(Millis duration) {
  Render();
  const std::array<int, 1> fds{StopSignalFd()};
  if (!StopRequested()) waiter_.WaitUntil(fds, clock_.Now() + duration);
}

}  // namespace nd
