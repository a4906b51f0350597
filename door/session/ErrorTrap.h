// The error trap: every failure after start-up ends here, is reported to both ends, appended to the
// error log, and ends the session.
#pragma once

#include <string>
#include <string_view>

#include "door/link/Clock.h"
#include "door/session/Session.h"

namespace nd {

inline constexpr std::string_view kErrorLogName = "NEWSDAWN.Err";

[[noreturn]] void ErrorTrap(Session& s, int number);

// One line of the error log, CR LF included.
std::string ErrorLogLine(std::string_view programTitle, int number, const WallTime& when);

// Appends the line with a single write to a file opened for appending, so that doors on several
// nodes can log at the same moment without tearing each other's lines. Returns false on failure.
bool AppendErrorLog(std::string_view line);

}  // namespace nd
