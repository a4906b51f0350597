// The configuration and board-type readers on arbitrary files in the door's folder. Besides faults,
// checks that the board type comes out upper-cased and that a file either gives its lines or fails
// with input past end of file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "FuzzFolder.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const nd::fuzz::FuzzFolder folder;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  folder.Write("newsdawn.cfg", bytes);
  nd::test::FakeDoor door;
  try {
    nd::ReadConfigFile(door.s, folder.PathOf("NEWSDAWN.CFG"));
  } catch (const nd::DoorFailure& failure) {
    ExpectOnlyPastEnd(failure);
  }

  folder.Write("board.txt", bytes);
  folder.InFolder([&door] {
    try {
      nd::ReadBoardType(door.s);
      for (char c : door.s.BBSType) {
        if (c >= 'a' && c <= 'z') Fault("a lower-case letter in the board type");
      }
    } catch (const nd::DoorFailure& failure) {
      ExpectOnlyPastEnd(failure);
    }
  });
  return 0;
}
