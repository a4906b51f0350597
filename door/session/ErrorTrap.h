// The error trap: every failure after start-up ends here, is reported to both ends, appended to the
// error log, and ends the session. The error log also takes the door's other complaints (a settings
// line it cannot use), each as a line of the same form.
#pragma once

#include <string>
#include <string_view>

#include "door/link/Clock.h"
#include "door/session/Session.h"

namespace nd {

inline constexpr std::string_view kErrorLogName = "NEWSDAWN.Err";

// detail: what failed, for the log (see DoorFailure).
[[noreturn]] void ErrorTrap(Session& s, int number, std::string_view detail = {});

// One line of the error log, CR LF included: "NEWSDAWN READER ERROR 76 on 03-05-1994 at 14:07:09", then
// ": " and the detail when there is one. Control characters in the detail (a path from a drop file may
// hold any) become "?", so that nothing can start a line of its own, and a detail longer than
// kMaxLogDetail is cut there.
std::string ErrorLogLine(std::string_view programTitle, int number, const WallTime& when,
                         std::string_view detail = {});
inline constexpr std::size_t kMaxLogDetail = 1024;

// Appends the complaint's line to the error log and hands it to standard error (which writes it only
// where the caller cannot see it). Returns false when the log could not take it; the line then goes to
// the system log (LogElsewhere) and the door goes on as it would have.
bool Complain(Session& s, int number, std::string_view detail);

// Where the error log could not take a line (the folder not writable for the BBS's user, a full disk,
// something that is no file in its place): the line goes to the system log, tagged with the door's
// name, saying which folder's log failed and for which node (the drop file, once known).
void LogElsewhere(const Session& s, std::string_view line);

// Appends the line with a single write to a file opened for appending, so that doors on several
// nodes can log at the same moment without tearing each other's lines. Returns false on failure.
bool AppendErrorLog(std::string_view line);

}  // namespace nd
