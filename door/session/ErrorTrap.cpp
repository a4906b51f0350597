#include "door/session/ErrorTrap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "door/base/DosPath.h"
#include "door/base/Failure.h"
#include "door/base/NumberWithSign.h"
#include "door/link/SystemLog.h"
#include "shared/UniqueFd.h"
#include "door/session/Exits.h"
#include "door/session/Output.h"

namespace nd {

namespace {

void ShowLine(Session& s, std::string text) {
  if (s.standardError) s.standardError->Echo(text);
  s.OutText = std::move(text);
  try {
    SendLine(s);
  } catch (const DoorFailure&) {
    // The caller's device failed again: the port is released and the report goes on at the console,
    // so that the failure still reaches the error log.
    s.kit.ClosePort();
    s.LocalMode = 1;
    s.OutText.clear();
  }
}

}  // namespace

std::string ErrorLogLine(std::string_view programTitle, int number, const WallTime& when, std::string_view detail) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d at %02d:%02d:%02d", when.month, when.day, when.year,
                when.hour, when.minute, when.second);
  std::string line(programTitle);
  line += " ERROR";
  line += NumberWithSign(number);
  line += " on ";
  line += stamp;
  if (!detail.empty()) {
    line += ": ";
    const bool cut = detail.size() > kMaxLogDetail;
    for (char c : detail.substr(0, kMaxLogDetail)) {
      const auto byte = static_cast<unsigned char>(c);
      line += byte < 32 || byte == 127 ? '?' : c;
    }
    if (cut) line += "...";
  }
  line += "\r\n";
  return line;
}

bool AppendErrorLog(std::string_view line) {
  std::string path;
  try {
    path = ResolveDosPath(kErrorLogName);
  } catch (const DoorFailure&) {
    return false;
  }
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.Valid()) return false;
  ssize_t written;
  do {
    written = write(fd.Get(), line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(line.size());
}

void LogElsewhere(const Session& s, std::string_view line) {
  std::error_code failed;
  const std::filesystem::path folder = std::filesystem::current_path(failed);
  std::string text = (failed ? std::string(".") : folder.string()) + "/" + std::string(kErrorLogName) +
                     " could not take this line";
  if (!s.DropFilePath.empty()) {
    text += " (node " + s.DropFilePath + ")";
  } else if (s.BBSType == "LOCAL") {
    text += " (LOCAL)";
  }
  text += ": ";
  text += line;
  SendToSystemLog(text);
}

bool Complain(Session& s, int number, std::string_view detail) {
  const std::string line = ErrorLogLine(s.ProgramTitle, number, s.events.clock().WallNow(), detail);
  const std::string_view text = std::string_view(line).substr(0, line.size() - 2);
  if (s.standardError) s.standardError->Complain(text);
  const bool logged = AppendErrorLog(line);
  if (!logged) LogElsewhere(s, text);
  return logged;
}

void ErrorTrap(Session& s, int number, std::string_view detail) {
  // Nothing may break into the trap: neither F10 nor the minute event is delivered from here on.
  s.events.HoldAll();
  // A failure before the caller's line was opened still reaches the sysop. A standard-I/O host may
  // have put the caller on standard input and output then: standard error there is not written to.
  if (s.standardError) {
    const int callerFds[] = {STDIN_FILENO, STDOUT_FILENO};
    s.standardError->Settle(callerFds);
  }
  s.events.OpenConsole(s.kit.Watch().inputFd);
  // Whatever the failed work had staged is abandoned with it.
  s.OutText.clear();
  s.PendingColor.clear();
  if (number == 57) ShowLine(s, "Comm Port I/O Error");
  if (number == 64) ShowLine(s, "Bad file name specified");
  if (number == 53) ShowLine(s, "File not found");
  if (number == 70) ShowLine(s, "Permission denied");
  ShowLine(s, "Please notify SYSOP, Program failure in " + s.ProgramTitle);
  ShowLine(s, "Error " + NumberWithSign(number));
  if (!Complain(s, number, detail)) {
    // The sysop still learns of it on the console; the caller is not bothered with it.
    const std::string notLogged = "The error could not be written to " + std::string(kErrorLogName) + ".";
    s.console.WriteLine(notLogged);
    if (s.standardError) s.standardError->Echo(notLogged);
  } else if (s.standardError) {
    s.standardError->Echo("The error log " + std::string(kErrorLogName) + " in the door's folder says what failed.");
  }
  s.ExitReason = ExitError;
  ExitDoor(s);
}

}  // namespace nd
