// How much text a run of a page holds, in every script: its length, its commas, its words and its
// sentence ends. The extraction's thresholds are set in Latin letters ("25 characters", "a couple of
// sentences"); a script written without spaces between words weighs its characters so that the
// same thresholds mean the same there.
#pragma once

#include <cstddef>
#include <string_view>

namespace nd::feeds::extraction {

// How a character of a script written without spaces between words counts in a text's length, or 0
// for any other character. A kana is a syllable, as two Latin letters are; a Han character a word
// or the part of one, as three are. Thai, Lao, Myanmar and Khmer are alphabets whose words run
// together: a letter weighs one, as a Latin letter does; only the words are counted differently.
inline int UnspacedWeight(char32_t cp) {
  if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x31F0 && cp <= 0x31FF) || (cp >= 0xFF66 && cp <= 0xFF9F)) return 2;
  if ((cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
      (cp >= 0x20000 && cp <= 0x3FFFF)) {
    return 3;
  }
  if ((cp >= 0x0E00 && cp <= 0x0EFF) || (cp >= 0x1000 && cp <= 0x109F) || (cp >= 0x1780 && cp <= 0x17FF)) return 1;
  return 0;
}

// A comma of any script: U+002C, U+060C ARABIC COMMA, U+055D ARMENIAN COMMA, U+104A MYANMAR SIGN
// LITTLE SECTION, U+1363 ETHIOPIC COMMA, U+3001 IDEOGRAPHIC COMMA, U+FF0C FULLWIDTH COMMA, U+FF64
// HALFWIDTH IDEOGRAPHIC COMMA.
inline bool IsComma(char32_t cp) {
  return cp == ',' || cp == 0x060C || cp == 0x055D || cp == 0x104A || cp == 0x1363 || cp == 0x3001 || cp == 0xFF0C ||
         cp == 0xFF64;
}

// A full stop, question or exclamation mark of a script other than Latin: the ideographic and
// fullwidth ones, the Arabic question mark and full stop, the Devanagari dandas, the Armenian,
// Tibetan, Myanmar, Ethiopic and Khmer full stops. Unlike a Latin full stop, none of them is an
// abbreviation's or a number's.
inline bool IsNonLatinStop(char32_t cp) {
  return cp == 0x3002 || cp == 0xFF0E || cp == 0xFF01 || cp == 0xFF1F || cp == 0xFF61 || cp == 0x061F || cp == 0x06D4 ||
         cp == 0x0964 || cp == 0x0965 || cp == 0x0589 || cp == 0x0F0D || cp == 0x104B || cp == 0x1362 || cp == 0x17D4 ||
         cp == 0x17D5;
}

// The punctuation and brackets that go with Han and kana (U+3001..U+303F and the fullwidth forms
// that are no letter or digit).
inline bool IsIdeographicMark(char32_t cp) {
  return (cp >= 0x3001 && cp <= 0x303F) || (cp >= 0xFF01 && cp <= 0xFF0F) || (cp >= 0xFF1A && cp <= 0xFF20) ||
         (cp >= 0xFF3B && cp <= 0xFF40) || (cp >= 0xFF5B && cp <= 0xFF65);
}

struct TextCount {
  std::size_t chars = 0;   // its length: characters that are not blanks, weighed by UnspacedWeight
  std::size_t commas = 0;  // commas of any script
  std::size_t words = 0;   // runs between blanks, and each character of a script without spaces
  std::size_t stops = 0;   // IsNonLatinStop's sentence ends
  bool open = false;       // whether it ends inside a word of a spaced script (for the next run)
};

// Counts `text` onto `c`; a word cut between two runs counts once.
inline void CountText(std::string_view text, TextCount& c) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b <= 0x20) {
      c.open = false;
      continue;
    }
    if (b < 0x80) {
      ++c.chars;
      if (b == ',') ++c.commas;
      if (!c.open) ++c.words;
      c.open = true;
      continue;
    }
    if ((b & 0xC0) == 0x80) continue;
    // A sequence's lead byte: the code point from as many continuation bytes as follow it.
    const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t cp = b & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) break;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp == 0x3000) {  // IDEOGRAPHIC SPACE
      c.open = false;
      continue;
    }
    if (IsComma(cp)) ++c.commas;
    if (IsNonLatinStop(cp)) ++c.stops;
    if (const int weight = UnspacedWeight(cp); weight > 0) {
      c.chars += static_cast<std::size_t>(weight);
      ++c.words;
      c.open = false;
    } else if (IsIdeographicMark(cp)) {
      ++c.chars;  // no word of its own: it stands beside one
      c.open = false;
    } else {
      ++c.chars;
      if (!c.open) ++c.words;
      c.open = true;
    }
  }
}

inline TextCount CountText(std::string_view text) {
  TextCount c;
  CountText(text, c);
  return c;
}

// Whether a short text holds a sentence's end: ". " or a last ".", or a full stop of another script.
inline bool HoldsASentenceEnd(std::string_view text) {
  return text.find(". ") != std::string_view::npos || text.ends_with(".") || CountText(text).stops > 0;
}

}  // namespace nd::feeds::extraction
