// The timed events' handlers and every way a session ends.
#pragma once

#include "door/session/Session.h"

namespace nd {

// The minute event: one minute less, the status field, the last three warnings, the time-up ending.
void MinuteTick(Session& s);
// The F10 event: sends the caller back to the BBS.
[[noreturn]] void SysopReturn(Session& s);
// A stop signal: ends the session through ExitDoor without a farewell.
[[noreturn]] void StopOnSignal(Session& s);
// Returns when local or the carrier is there; otherwise ends the session as a carrier loss.
void CheckCarrier(Session& s);
// Says goodbye where ExitReason calls for it, releases the port without hanging up, ends the session.
[[noreturn]] void ExitDoor(Session& s);

}  // namespace nd
