// Code page 437, the door's only character set, and its glyphs in Unicode for showing them on a
// Linux terminal. Texts stay code page 437 everywhere else; only the view translates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nd {

char32_t Cp437Glyph(std::uint8_t byte);
// The byte whose glyph is that character (for keys typed on a UTF-8 terminal).
std::optional<std::uint8_t> Cp437FromCodePoint(char32_t codePoint);

std::string Cp437ToUtf8(std::string_view cp437);
// For the door's own fixed screen texts, which the source keeps readable in UTF-8.
std::string Cp437FromUtf8(std::string_view utf8);

}  // namespace nd
