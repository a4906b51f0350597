// The drop-file reader on arbitrary files: the same bytes read as each family's drop file. Besides
// faults, checks what every family promises whatever the file holds: a call is either local ("Local",
// port "0") or remote ("Current"), and only the Wildcat family takes its graphics text unchanged; a
// DOOR32.SYS call is never local, its speed label "Local" or "Current".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "TextLineRule.h"
#include "door/base/Failure.h"
#include "door/session/DropFile.h"
#include "support/FakePlatform.h"

namespace {

[[noreturn]] void Fault(const char* what, const std::string& type) {
  std::fprintf(stderr, "drop file read as \"%s\": %s\n", type.c_str(), what);
  std::abort();
}

void CheckFacts(const nd::Session& s) {
  if (s.BBSType == "DOOR32") {
    // Never a local call: the line is whatever stands behind the descriptors.
    if (s.LocalMode != 0 || (s.SpeedLabel != "Local" && s.SpeedLabel != "Current")) Fault("a DOOR32 call without its line", s.BBSType);
    if (s.GraphicsMode != "COLOR" && s.GraphicsMode != "MONO") Fault("graphics neither COLOR nor MONO", s.BBSType);
    return;
  }
  const bool local = s.LocalMode == 1;
  if (local && (s.SpeedLabel != "Local" || s.ComPort != "0")) Fault("a local call without its marks", s.BBSType);
  if (!local && (s.LocalMode != 0 || s.SpeedLabel != "Current")) Fault("a remote call without its label", s.BBSType);
  const bool wildcat = s.BBSType != "QBBS" && s.BBSType != "SPITFIRE" && s.BBSType != "GAP" && s.BBSType != "PCB";
  if (!wildcat && s.GraphicsMode != "COLOR" && s.GraphicsMode != "MONO") Fault("graphics neither COLOR nor MONO", s.BBSType);
}

// ---- Every result against the file's own bytes ----
// The port is "0" for a local call, 1 to 4, the family's port line exactly as read, or left as it was.
// No field holds a NUL, a Ctrl-Z, a CR or an LF: text lines cannot carry them. PCBOARD.SYS is a fixed record
// whose name field is taken as it stands, trimmed of blanks; that is compared with the bytes instead.

const std::string kPortBefore = "port before";

// Line n (1-based) of a text drop file by the text-line rule; "" where the file has no such line.
std::string LineOf(std::string_view bytes, int n) {
  const std::vector<std::string> lines = nd::fuzz::ExpectedLines(bytes);
  return n <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(n - 1)] : std::string();
}

// A NUL, a Ctrl-Z, or a CR or LF, any of which ends a line.
bool HasLineBreakers(const std::string& field) {
  for (std::size_t at = 0; at < field.size(); ++at) {
    const char c = field[at];
    if (c == '\0' || c == '\x1a' || c == '\r' || c == '\n') return true;
  }
  return false;
}

std::string BlanksTrimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

void CheckAgainstTheFile(const nd::Session& s, std::string_view bytes) {
  const std::string& type = s.BBSType;
  if (type == "DOOR32") {
    for (const std::string* field : {&s.ComPort, &s.DropName}) {
      if (HasLineBreakers(*field)) Fault("a line end in a field", type);
    }
    return;
  }
  const bool pcb = type == "PCB";
  int portLine = 0;  // the line a text family's port text is taken from as it stands
  if (type == "GAP") portLine = 1;
  if (type == "QBBS") portLine = 4;
  if (type != "GAP" && type != "QBBS" && type != "SPITFIRE" && !pcb) portLine = 29;
  const std::string& port = s.ComPort;
  const bool numbered = port.size() == 1 && port[0] >= '1' && port[0] <= '4';
  const bool asRead = portLine != 0 && port == LineOf(bytes, portLine);
  if (s.LocalMode == 1 ? port != "0" : !(numbered || asRead || port == kPortBefore))
    Fault("a port that is neither 0, 1 to 4 nor the text as read", type);
  for (const std::string* field : {&s.ComPort, &s.GraphicsMode, &s.SpeedLabel}) {
    if (HasLineBreakers(*field)) Fault("a CR, LF, NUL or Ctrl-Z in a field", type);
  }
  if (pcb) {
    if (s.DropName != BlanksTrimmed(bytes.substr(84, 25))) Fault("the name is not the record's name field", type);
  } else if (HasLineBreakers(s.DropName)) {
    Fault("a CR, LF, NUL or Ctrl-Z in the name", type);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const nd::fuzz::FuzzFolder folder;
  static const std::string path = folder.PathOf("DROP.DAT");
  folder.Write("DROP.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* type : {"", "QBBS", "SPITFIRE", "GAP", "PCB", "WILDCAT", "DOOR32"}) {
    nd::test::FakeDoor door;
    door.s.BBSType = type;
    door.s.DropFilePath = path;
    door.s.ComPort = kPortBefore;
    try {
      nd::ReadDropFile(door.s);
    } catch (const nd::DoorFailure& failure) {
      // A field that cannot be right may end any family's call; input past end of file only a
      // PCBOARD.SYS shorter than its record, or a DOOR.SYS or DOOR32.SYS shorter than the lines read.
      if (failure.number == nd::failure::DropFileField) continue;
      const std::string_view bytes(reinterpret_cast<const char*>(data), size);
      const std::size_t lines = nd::fuzz::ExpectedLines(bytes).size();
      const std::string t = type;
      const bool tooShort = (t == "PCB" && size < 128) || (t == "GAP" && lines < 20) || (t == "DOOR32" && lines < 10);
      if (failure.number != nd::failure::InputPastEnd || !tooShort) Fault("an unexpected failure", type);
      continue;
    }
    CheckFacts(door.s);
    CheckAgainstTheFile(door.s, std::string_view(reinterpret_cast<const char*>(data), size));
  }
  return 0;
}
