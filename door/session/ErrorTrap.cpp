#include "door/session/ErrorTrap.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// How many bytes of the valid UTF-8 character at the start of text; 0 when none starts there.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the second byte's range, narrower after some leads (no overlong forms,
  unsigned char high = 0xBF;  // no surrogates, nothing past U+10FFFF)
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The detail with every control character as '?': C0 and DEL, and the C1 controls a terminal obeys,
// whether as a byte of their own (0x80 to 0x9F) or in UTF-8 (U+0080 to U+009F). Other UTF-8
// characters stay whole, and so do the bytes 0xA0 to 0xFF of any other text.
void AppendMasked(std::string& line, std::string_view detail) {
  for (std::size_t i = 0; i < detail.size();) {
    const auto byte = static_cast<unsigned char>(detail[i]);
    if (byte >= 0x80) {
      if (const std::size_t length = Utf8Length(detail.substr(i))) {
        const bool c1 = byte == 0xC2 && static_cast<unsigned char>(detail[i + 1]) < 0xA0;
        if (c1) {
          line += '?';
        } else {
          line += detail.substr(i, length);
        }
        i += length;
        continue;
      }
    }
    line += byte < 32 || (byte >= 127 && byte < 0xA0) ? '?' : detail[i];
    ++i;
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
    AppendMasked(line, detail.substr(0, kMaxLogDetail));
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
  // Only an ordinary file takes the line, and nothing is waited for: a FIFO in the log's place would
  // hold the door in open() until someone reads it, and in write() while its reader stalls, and a
  // device may do anything on being opened. Looked at before the open, so that nothing else is
  // opened at all, and on the descriptor after it, in case the name changed meanwhile.
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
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

bool Complain(Session& s, int number, std::string_view detail, std::string_view shown) {
  const WallTime when = s.events.clock().WallNow();
  const std::string line = ErrorLogLine(s.ProgramTitle, number, when, detail);
  const bool logged = AppendErrorLog(line);
  if (s.standardError) {
    // Without paths or system details: what the caller was shown, or the line's head, and the log's name.
    std::string plain(shown);
    if (plain.empty()) {
      plain = ErrorLogLine(s.ProgramTitle, number, when);
      plain.resize(plain.size() - 2);
    }
    plain += "; the details are in ";
    plain += kErrorLogName;
    s.standardError->Complain(std::string_view(line).substr(0, line.size() - 2), plain);
    if (!logged) s.standardError->Complain(kNotLogged);
  }
  if (!logged) LogElsewhere(s, std::string_view(line).substr(0, line.size() - 2));
  return logged;
}

void ErrorTrap(Session& s, int number, std::string_view detail) {
  // Nothing may break into the trap: neither F10 nor the minute event is delivered from here on.
  s.events.HoldAll();
  // A failure before the caller's line was opened still reaches the sysop. A standard-I/O host may
  // have put the caller on standard input and output then: standard error there is not written to.
  if (s.standardError) s.standardError->SettleWithoutLine();
  s.events.OpenConsole(s.kit.Watch().inputFd);
  // Whatever the failed work had staged is abandoned with it.
  s.OutText.clear();
  s.PendingColor.clear();
  std::string shown;
  const auto show = [&s, &shown](std::string text) {
    if (!shown.empty()) shown += "; ";
    shown += text;
    ShowLine(s, std::move(text));
  };
  if (number == 57) show("Comm Port I/O Error");
  if (number == 64) show("Bad file name specified");
  if (number == 53) show("File not found");
  if (number == 70) show("Permission denied");
  show("Please notify SYSOP, Program failure in " + s.ProgramTitle);
  show("Error " + NumberWithSign(number));
  if (!Complain(s, number, detail, shown)) {
    // The sysop still learns of it on the console; the caller is not bothered with it.
    s.console.WriteLine("The error could not be written to " + std::string(kErrorLogName) + ".");
  }
  s.ExitReason = ExitError;
  ExitDoor(s);
}

}  // namespace nd
