// The configuration and board-type readers on arbitrary files in the door's folder. Besides faults,
// checks every result against the file's lines by the text-line rule: the configuration gives its first
// two lines as they stand, the board type is the first line with a to z upper-cased, and a file without
// enough lines fails with input past end of file and nothing else.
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
#include "door/session/BoardFiles.h"
#include "support/FakePlatform.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "set-up files: %s\n", what);
  std::abort();
}

void ExpectOnlyPastEnd(const nd::DoorFailure& failure) {
  if (failure.number != nd::failure::InputPastEnd) Fault("a failure other than input past end of file");
}

std::string UpperAToZ(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const nd::fuzz::FuzzFolder folder;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::vector<std::string> lines = nd::fuzz::ExpectedLines(bytes);

  folder.Write("newsdawn.cfg", bytes);
  nd::test::FakeDoor door;
  try {
    nd::ReadConfigFile(door.s, folder.PathOf("NEWSDAWN.CFG"));
    if (lines.size() < 2) Fault("a configuration file without two lines was read");
    if (door.s.BBSName != lines[0] || door.s.DropFilePath != lines[1]) Fault("a configuration line differs");
  } catch (const nd::DoorFailure& failure) {
    ExpectOnlyPastEnd(failure);
    if (lines.size() >= 2) Fault("a configuration file of two lines failed");
  }

  folder.Write("board.txt", bytes);
  folder.InFolder([&door, &lines] {
    try {
      nd::ReadBoardType(door.s);
      if (lines.empty()) Fault("an empty board-type file was read");
      if (door.s.BBSType != UpperAToZ(lines[0])) Fault("the board type is not the first line upper-cased");
    } catch (const nd::DoorFailure& failure) {
      ExpectOnlyPastEnd(failure);
      if (!lines.empty()) Fault("a board-type file with a line failed");
    }
  });
  return 0;
}
