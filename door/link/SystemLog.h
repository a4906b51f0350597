// The system log (syslog, the journal on systemd): where a line goes that the door's own error log
// could not take, so that the sysop still finds it.
#pragma once

#include <string_view>

namespace nd {

inline constexpr const char* kSystemLogSocket = "/dev/log";

// Sends one message at priority "error" of the user facility, tagged with the door's name and process
// ("newsdawn[812]"), as syslog(3) would, but never waits: a log that is absent, busy or full loses the
// line rather than hold the caller up. Control characters in the message become "?". socketPath: the
// log's socket (another one in tests). Whether the log took the message.
bool SendToSystemLog(std::string_view message, const char* socketPath = kSystemLogSocket);

}  // namespace nd
