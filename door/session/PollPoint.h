// Poll points: the places between the flow's steps where raised events run their handlers.
#pragma once

#include "door/session/Session.h"

namespace nd {

// Runs the handler of every raised event that is not held, as a subroutine of the interrupted flow.
// The flow's staged OutText and PendingColor are put aside while a handler runs and given back after,
// so a handler's lines never carry text the flow had staged. A handler that ends the session does not
// come back here.
void Poll(Session& s);

}  // namespace nd
