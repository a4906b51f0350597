// Poll points: the places between the flow's steps where raised events run their handlers, and where
// output the caller holds is waited for.
#pragma once

#include <cstddef>

#include "door/session/Session.h"

namespace nd {

// How long a caller may hold output before the door gives up on it: as long as the inactivity limit.
inline constexpr Millis kHoldLimit = 3 * EventLoop::kMinute;
// How long the farewell of an ending the door decides on (F10, time, inactivity, a failure) may stand
// still before the door gives up on it: a caller holding output cannot keep the session past its end.
inline constexpr Millis kEndingHoldLimit = 2'000;
// The output the door queues for the caller before it waits for room at the next poll point.
inline constexpr std::size_t kOutputRoom = 64 * 1024;

// Runs the handler of every raised event that is not held, as a subroutine of the interrupted flow.
// The flow's staged OutText and PendingColor are put aside while a handler runs and given back after,
// so a handler's lines never carry text the flow had staged. A handler that ends the session does not
// come back here. Then, while more than kOutputRoom bytes wait for the caller, waits for room (serving
// events meanwhile); a hold of kHoldLimit gives way and drops that held output only.
void Poll(Session& s);

// Waits, serving events, until at most backlog bytes of output wait for the caller, or until the line
// has taken nothing for holdLimit milliseconds: false then (the door gave up on the held output).
bool AwaitOutput(Session& s, std::size_t backlog, Millis holdLimit);

}  // namespace nd
