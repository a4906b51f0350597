// Number from text on arbitrary bytes: no fault for any text, and two rules that hold for every text:
// blanks, tabs and line feeds count nowhere, and a minus sign in front of a decimal number negates it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/base/NumberText.h"

namespace {

[[noreturn]] void Fault(const char* what, std::string_view text) {
  std::fprintf(stderr, "NumberFromText: %s for \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::int16_t value = nd::NumberFromText(text);

  std::string compact;
  for (char c : text) {
    if (!IsSkipped(c)) compact.push_back(c);
  }
  if (nd::NumberFromText(compact) != value) Fault("blanks change the value", text);

  // Halves go to the even neighbour on both sides of 0, so only saturation breaks the symmetry.
  const bool decimal = !compact.empty() && ((compact[0] >= '0' && compact[0] <= '9') || compact[0] == '.');
  if (decimal && value > -32767 && value < 32767 && nd::NumberFromText("-" + compact) != -value)
    Fault("a minus sign does not negate", text);
  return 0;
}
