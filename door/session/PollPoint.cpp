#include "door/session/PollPoint.h"

#include <string>
#include <utility>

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

}  // namespace

void Poll(Session& s) {
  for (Event event = s.events.NextEvent(); event != Event::None; event = s.events.NextEvent()) {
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

}  // namespace nd
