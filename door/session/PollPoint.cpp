#include "door/session/PollPoint.h"

#include <algorithm>
#include <string>
#include <utility>

#include "door/link/Signals.h"
#include "door/session/Exits.h"

namespace nd {

namespace {

// Holds a handler's own event and the flow's staged output for as long as the handler runs.
class HandlerScope {
 public:
  HandlerScope(Session& s, Event event)
      : s_(s), event_(event), outText_(std::exchange(s.OutText, {})), pendingColor_(std::exchange(s.PendingColor, {})) {
    s_.events.SetHeld(event_, true);
  }
  ~HandlerScope() {
    s_.events.SetHeld(event_, false);
    s_.OutText = std::move(outText_);
    s_.PendingColor = std::move(pendingColor_);
  }
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;

 private:
  Session& s_;
  Event event_;
  std::string outText_;
  std::string pendingColor_;
};

void ServeEvents(Session& s) {
  for (Event event = s.events.NextEvent(); event != Event::None; event = s.events.NextEvent()) {
    if (!s.PendingErase.empty()) s.kit.SendString(std::exchange(s.PendingErase, {}));
    HandlerScope scope(s, event);
    switch (event) {
      case Event::SysopKey:
        SysopReturn(s);
      case Event::Stop:
        StopOnSignal(s);
      case Event::Minute:
        MinuteTick(s);
        break;
      case Event::None:
        break;
    }
  }
}

}  // namespace

bool AwaitOutput(Session& s, std::size_t backlog, Millis holdLimit) {
  Clock& clock = s.events.clock();
  s.kit.PushOutput();
  Millis heldSince = clock.Now();
  while (s.kit.OutputBacklog() > backlog) {
    CheckCarrier(s);
    const Millis left = heldSince + holdLimit - clock.Now();
    // A stop signal that could not be delivered (inside the error trap) still means the host wants
    // the node back: held output is not waited for.
    if (left <= 0 || StopRequested()) return false;
    LineWatch watch = s.kit.Watch();
    watch.wantsInput = false;  // what the caller types waits for the next read
    watch.maxWait = watch.maxWait < 0 ? left : std::min(watch.maxWait, left);
    // Keys the sysop typed stay queued for the next read: they must not end this wait at once, again
    // and again, while the caller holds the output.
    s.events.WaitForLine(watch);
    if (s.kit.PushOutput() > 0) heldSince = clock.Now();
    ServeEvents(s);
  }
  return true;
}

void Poll(Session& s) {
  ServeEvents(s);
  if (s.kit.OutputBacklog() <= kOutputRoom) return;
  // A hold that gives way costs only the output it held: what comes next is sent as usual.
  if (!AwaitOutput(s, kOutputRoom, kHoldLimit)) s.kit.DropOutput();
}

}  // namespace nd
