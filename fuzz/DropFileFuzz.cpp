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

#include "FuzzFolder.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const nd::fuzz::FuzzFolder folder;
  static const std::string path = folder.PathOf("DROP.DAT");
  folder.Write("DROP.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* type : {"", "QBBS", "SPITFIRE", "GAP", "PCB", "WILDCAT", "DOOR32"}) {
    nd::test::FakeDoor door;
    door.s.BBSType = type;
    door.s.DropFilePath = path;
    try {
      nd::ReadDropFile(door.s);
    } catch (const nd::DoorFailure& failure) {
      // Only a PCBOARD.SYS shorter than its record may fail: text drop files have no short form.
      if (failure.number != nd::failure::InputPastEnd || door.s.BBSType != "PCB") Fault("an unexpected failure", type);
      continue;
    }
    CheckFacts(door.s);
  }
  return 0;
}
