// What the mender's parts share: the bounds it reads within and the characters of names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nd::feeds::mending {

// The longest reference worth reading as one: HTML's longest name has 31 letters.
inline constexpr std::size_t kMaxReference = 40;
// Element names longer than this are not followed (nor will any feed's be).
inline constexpr std::size_t kMaxName = 256;
// How far the '>' of an end tag that closes nothing is looked for.
inline constexpr std::size_t kMaxEndTag = 4 * kMaxName;

using Stops = std::array<bool, 256>;

constexpr Stops StopsAt(std::string_view chars) {
  Stops stops{};
  for (char c : chars) stops[static_cast<unsigned char>(c)] = true;
  return stops;
}

inline constexpr Stops kTextStops = StopsAt("<&");
inline constexpr Stops kTagStops = StopsAt("\"'>=");
inline constexpr Stops kUnquotedStops = StopsAt(" \t\r\n>&<\"");
inline constexpr Stops kDoctypeStops = StopsAt("\"'[]><");
inline constexpr Stops kDropStops = StopsAt("\"'>");

inline std::size_t Skip(std::string_view text, std::size_t at, const Stops& stops) {
  while (at < text.size() && !stops[static_cast<unsigned char>(text[at])]) ++at;
  return at;
}

inline bool NameStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80; }
inline bool NameChar(unsigned char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

inline bool XmlCharacter(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace nd::feeds::mending
