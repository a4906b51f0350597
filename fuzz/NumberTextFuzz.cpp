// Number from text on arbitrary bytes: no fault for any text, and two rules that hold for every text:
// blanks, tabs and line feeds count nowhere, and a minus sign in front of a decimal number negates it.
// A plain decimal (a sign, digits, a point, digits, and nothing after that could continue a number) is
// also compared with a reference worked out differently: exact rounding by a sticky remainder, halves to
// the even neighbour, and saturation at the 16-bit limits.
#include <algorithm>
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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of compact (no blanks) when it begins with a plain decimal; -1 in found otherwise.
// The whole part is taken as a number of at most 6 significant digits (anything longer saturates); the
// fraction is compared with one half as a string: its first digit against 5, then whether any non-zero
// digit follows.
std::int32_t PlainDecimal(std::string_view compact, bool& found) {
  std::size_t at = 0;
  const bool negative = at < compact.size() && compact[at] == '-';
  if (at < compact.size() && (compact[at] == '-' || compact[at] == '+')) ++at;
  const std::size_t wholeStart = at;
  while (at < compact.size() && IsDigit(compact[at])) ++at;
  std::string_view whole = compact.substr(wholeStart, at - wholeStart);
  std::string_view fraction;
  if (at < compact.size() && compact[at] == '.') {
    const std::size_t fractionStart = ++at;
    while (at < compact.size() && IsDigit(compact[at])) ++at;
    fraction = compact.substr(fractionStart, at - fractionStart);
  }
  // What follows must end the number: not an exponent, not a second point, nothing that reads on.
  if (at < compact.size()) {
    const char c = compact[at];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == '.' || c == '&') {
      found = false;
      return 0;
    }
  }
  found = true;
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  std::int64_t magnitude = 0;
  if (whole.size() > 6) {
    magnitude = 1'000'000;
  } else {
    for (char c : whole) magnitude = magnitude * 10 + (c - '0');
    if (!fraction.empty()) {
      const char first = fraction[0];
      const bool stickyRest = fraction.substr(1).find_first_not_of('0') != std::string_view::npos;
      const bool up = first > '5' || (first == '5' && (stickyRest || magnitude % 2 == 1));
      if (up) ++magnitude;
    }
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::int16_t value = nd::NumberFromText(text);

  std::string compact;
  for (char c : text) {
    if (!IsSkipped(c)) compact.push_back(c);
  }
  if (nd::NumberFromText(compact) != value) Fault("blanks change the value", text);

  bool plain = false;
  const std::int32_t reference = PlainDecimal(compact, plain);
  if (plain && value != reference) Fault("a plain decimal differs from the reference", text);

  // Halves go to the even neighbour on both sides of 0, so only saturation breaks the symmetry.
  const bool decimal = !compact.empty() && ((compact[0] >= '0' && compact[0] <= '9') || compact[0] == '.');
  if (decimal && value > -32767 && value < 32767 && nd::NumberFromText("-" + compact) != -value)
    Fault("a minus sign does not negate", text);
  return 0;
}
