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
// hold any) become "?", the C1 controls too (bytes 0x80 to 0x9F, and U+0080 to U+009F in UTF-8), so
// that nothing can start a line of its own or command a terminal showing the log, and a detail longer
// than kMaxLogDetail is cut there.
std::string ErrorLogLine(std::string_view programTitle, int number, const WallTime& when,
                         std::string_view detail = {});
inline constexpr std::size_t kMaxLogDetail = 1024;

// Appends the complaint's line to the error log and hands it to standard error (which writes it only
// where the caller cannot see it), followed there by kNotLogged when the log could not take it.
// Returns false then, and the line goes to the system log (LogElsewhere); the door goes on as it
// would have. shown: what the caller was shown of it (the trap's lines, joined by "; "); with
// the log's name it is the plain form for a standard error that may be the caller's line (see
// StandardError), else the line's head is.
bool Complain(Session& s, int number, std::string_view detail, std::string_view shown = {});
inline constexpr std::string_view kNotLogged =
    "the line above could not be written to NEWSDAWN.Err (an ordinary file the door can append to)";

// Where the error log could not take a line (the folder not writable for the BBS's user, a full disk,
// something that is no file in its place): the line goes to the system log, tagged with the door's
// name, saying which folder's log failed and for which node (the drop file, once known).
void LogElsewhere(const Session& s, std::string_view line);

// Appends the line with a single write to a file opened for appending, so that doors on several
// nodes can log at the same moment without tearing each other's lines. Anything but an ordinary file
// in the log's place (a FIFO, a device) is not written to and not waited for. Returns false on failure.
bool AppendErrorLog(std::string_view line);

}  // namespace nd
