#include "door/link/EventLoop.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include <sys/epoll.h>

#include "door/link/Signals.h"

namespace nd {

namespace {
// During long output the keyboard is looked at and the screen redrawn at most this often,
// so that showing a huge file costs model updates, not system calls or terminal writes.
constexpr Millis kKeyCheckInterval = 10;
constexpr Millis kRenderInterval = 40;

constexpr short kHangUp = POLLHUP | POLLERR | POLLNVAL;

// What an epoll entry carries: the descriptor it was added for, and its place in the wait.
std::uint64_t EventKey(int fd, std::size_t place) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(fd)) << 32) | (place & 0xffffffffu);
}

// A wait's timeout in milliseconds for poll() or epoll_wait(): -1 for no deadline.
int TimeoutUntil(Clock& clock, Millis deadline) {
  const Millis left = std::max<Millis>(0, deadline - clock.Now());
  return left >= EventLoop::kNever / 2 ? -1 : static_cast<int>(std::min<Millis>(left, INT32_MAX));
}

}  // namespace

void PollWaiter::WaitUntil(std::span<pollfd> fds, Millis deadline) {
  const int timeout = TimeoutUntil(clock_, deadline);
  // poll() itself leaves out entries whose descriptor is negative.
  if (poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout) < 0 && errno != EINTR) {
    // Nothing sensible is left to wait on; fall back to sleeping until the deadline.
    for (pollfd& entry : fds) entry.revents = 0;
    poll(nullptr, 0, timeout);
  }
}

EpollWaiter::EpollWaiter(Clock& clock) : clock_(clock), fallback_(clock), epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

bool EpollWaiter::Mirror(std::span<pollfd> fds) {
  if (!epoll_.Valid()) return false;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (fds[i].fd >= 0 && fds[j].fd == fds[i].fd) return false;
    }
  }
  if (watched_.size() < fds.size()) watched_.resize(fds.size());
  // Entries past the wait's own are left out of it like negative ones. Descriptors that leave the
  // set go first, so that one moving to another entry is added afresh.
  const auto wantedFd = [&fds](std::size_t i) { return i < fds.size() ? fds[i].fd : -1; };
  for (std::size_t i = 0; i < watched_.size(); ++i) {
    Watched& now = watched_[i];
    if (now.fd == wantedFd(i)) continue;
    // A descriptor closed since the last wait has left the set by itself when its file went with it
    // (and was forgotten first when it did not): the error is no matter.
    if (now.inSet) epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, now.fd, nullptr);
    now = Watched{};
  }
  bool mirrored = true;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    Watched& now = watched_[i];
    const pollfd& entry = fds[i];
    if (entry.fd < 0) continue;
    epoll_event wanted{};
    wanted.events = static_cast<std::uint32_t>(static_cast<unsigned short>(entry.events));
    wanted.data.u64 = EventKey(entry.fd, i);
    if (now.fd == entry.fd) {
      if (now.inSet && now.events != entry.events) {
        // Refused, the descriptor was closed and its number taken again since: added afresh below.
        now.inSet = epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, entry.fd, &wanted) == 0;
        if (!now.inSet) now.fd = -1;
      }
      now.events = entry.events;
      if (now.fd == entry.fd) {
        if (!now.inSet) mirrored = false;
        continue;
      }
    }
    now = Watched{entry.fd, entry.events, epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, entry.fd, &wanted) == 0};
    if (!now.inSet) mirrored = false;
  }
  return mirrored;
}

void EpollWaiter::WaitUntil(std::span<pollfd> fds, Millis deadline) {
  for (pollfd& entry : fds) entry.revents = 0;
  if (!Mirror(fds)) {
    fallback_.WaitUntil(fds, deadline);
    return;
  }
  std::array<epoll_event, 8> ready{};
  const int count = epoll_wait(epoll_.Get(), ready.data(), static_cast<int>(ready.size()), TimeoutUntil(clock_, deadline));
  if (count < 0 && errno != EINTR) {
    fallback_.WaitUntil(fds, deadline);
    return;
  }
  bool stale = false;
  for (int k = 0; k < count; ++k) {
    const epoll_event& event = ready[static_cast<std::size_t>(k)];
    const std::size_t i = event.data.u64 & 0xffffffffu;
    const int fd = static_cast<int>(event.data.u64 >> 32);
    if (i < fds.size() && fds[i].fd == fd && i < watched_.size() && watched_[i].fd == fd) {
      fds[i].revents = static_cast<short>(event.events & 0xffff);
    } else {
      stale = true;
    }
  }
  if (stale) Rebuild();
}

void EpollWaiter::Forget(int fd) {
  if (fd < 0) return;
  for (Watched& now : watched_) {
    if (now.fd != fd) continue;
    if (now.inSet) epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, nullptr);
    now = Watched{};
  }
}

void EpollWaiter::Rebuild() {
  // Only a new set lets go of an entry whose descriptor is closed: the next wait adds what it needs.
  epoll_ = UniqueFd(epoll_create1(EPOLL_CLOEXEC));
  watched_.clear();
}

EventLoop::EventLoop(Clock& clock, Waiter& waiter, Keyboard* keyboard, View* view, const Console& console)
    : clock_(clock), waiter_(waiter), keyboard_(keyboard), view_(view), console_(console) {}

void EventLoop::OpenConsole(int callerFd) {
  if (consoleOpened_) return;
  consoleOpened_ = true;
  if (consoleOpener_) consoleOpener_(callerFd);
}

void EventLoop::LoseConsole() {
  if (keyboard_) keyboard_->HangUp();
  keyboard_ = nullptr;
  view_ = nullptr;
  consoleLost_ = true;
}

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

bool EventLoop::StopDeliverable() const {
  return !stopDelivered_ && (StopRequested() || (consoleLost_ && endWithConsole_));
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
  if (StopDeliverable()) {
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
  if (!view_) return;
  view_->Render(console_);
  if (view_->HungUp()) LoseConsole();
}

bool EventLoop::EventDue() const {
  return !allHeld_ && (F10Deliverable() || MinuteDeliverable() || StopDeliverable());
}

void EventLoop::Wait(const LineWatch& line) {
  // Keys or events taken in since the last poll point (during long output, say) are already here:
  // the descriptors would not wake for them again.
  if (!keys_.empty() || EventDue()) return;
  Block(line);
}

void EventLoop::WaitForLine(const LineWatch& line) {
  if (!EventDue()) Block(line);
}

void EventLoop::Block(const LineWatch& line) {
  Render();
  enum { kKeys, kFrame, kLineIn, kLineOut, kStop, kCount };
  std::array<pollfd, kCount> fds{};
  const int frameFd = view_ ? view_->PendingOutputFd() : -1;
  fds[kKeys] = {keyboard_ ? keyboard_->Fd() : -1, POLLIN, 0};
  fds[kFrame] = {frameFd, static_cast<short>(frameFd >= 0 ? POLLOUT : 0), 0};
  // A line whose input and output are one descriptor is watched for both in one entry.
  const bool oneFd = line.outputFd == line.inputFd;
  // The other side leaving is watched in every wait, a hold's included: POLLRDHUP is a socket caller's
  // FIN, which poll() does not report unasked (POLLHUP and POLLERR it always does).
  fds[kLineIn] = {line.inputFd,
                   static_cast<short>(POLLRDHUP | (line.wantsInput ? POLLIN : 0) | (line.wantsOutput && oneFd ? POLLOUT : 0)),
                   0};
  fds[kLineOut] = {oneFd ? -1 : line.outputFd, static_cast<short>(line.wantsOutput && !oneFd ? POLLOUT : 0), 0};
  // Once a stop signal has come its descriptor stays readable: watched after the stop was delivered
  // (or while none can be, in the error trap), it would end every wait at once. Before that it must
  // be watched, even when the signal has come already: one that arrived since Wait() looked (while
  // the console was drawn, say) would otherwise sleep until the minute.
  fds[kStop] = {stopDelivered_ || allHeld_ ? -1 : StopSignalFd(), POLLIN, 0};
  Millis deadline = minuteArmed_ ? minuteDeadline_ : kNever;
  if (line.maxWait >= 0) deadline = std::min(deadline, clock_.Now() + line.maxWait);
  waiter_.WaitUntil(fds, deadline);
  if (line.line) line.line->PollResult(fds[kLineIn].revents, fds[kLineOut].revents);
  lastKeyCheck_ = clock_.Now();
  // A terminal that hangs up without a SIGHUP (no controlling terminal) reports POLLHUP for ever: it
  // is let go, or every later wait would return at once.
  if (fds[kKeys].fd >= 0 && (fds[kKeys].revents & kHangUp) != 0) {
    LoseConsole();
    return;
  }
  TakeKeys();
  if (view_ && fds[kFrame].fd >= 0 && fds[kFrame].revents != 0) {
    view_->PushOutput();
    if (view_->HungUp()) LoseConsole();
  }
}

void EventLoop::Pause(Millis duration) {
  Render();
  const Millis until = clock_.Now() + duration;
  // The last frame gets the pause to reach the terminal; a stop signal cuts it short.
  while (!StopRequested() && clock_.Now() < until) {
    std::array<pollfd, 2> fds{};
    fds[0] = {StopSignalFd(), POLLIN, 0};
    const int frameFd = view_ ? view_->PendingOutputFd() : -1;
    fds[1] = {frameFd, static_cast<short>(frameFd >= 0 ? POLLOUT : 0), 0};
    waiter_.WaitUntil(fds, until);
    if (view_ && fds[1].fd >= 0 && fds[1].revents != 0) {
      view_->PushOutput();
      if (view_->HungUp()) LoseConsole();
    }
  }
}

}  // namespace nd
