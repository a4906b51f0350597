// The caller's character set, between the serial kit and the line. The door builds every text in code
// page 437; a caller whose terminal speaks UTF-8 gets the same glyphs in UTF-8, and what any caller
// types in UTF-8 reads as code page 437.
//
// Output, when UTF-8 is on: every byte from 0x80 up, and every code below 0x20 that a code page 437
// terminal draws as a glyph, goes out as the UTF-8 of that glyph (shared/Cp437.h); so does 0x7F, which
// such a terminal draws as a house and a UTF-8 terminal would swallow. The controls stay bytes: NUL,
// BEL, BS, TAB, LF, CR and ESC. CR, LF, BS and ESC are the door's own (line ends, the rubout, colour and
// clear-screen sequences); BEL and TAB can only come from a news file, where a code page 437 terminal
// rings and tabs, and so does a UTF-8 one; NUL is drawn by neither. The bytes of an escape sequence
// after ESC are all printable ASCII and pass unchanged, so the mapping needs no state: every byte
// becomes whole characters, and a piece of output is never cut inside one.
//
// Input, always: a complete UTF-8 sequence is one character, its code page 437 byte or '?' where code
// page 437 has none. Any other byte is already code page 437. A sequence cut off at the end of what
// arrived is held until the rest comes (what came before it is ready at once): the characters are then
// the same whether the caller's bytes came in one piece or in several.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nd {

class CharsetFilter {
 public:
  void SetUtf8(bool on) { utf8_ = on; }
  bool Utf8() const { return utf8_; }

  // Output: the bytes as they go on the line: text itself when nothing changes (code page 437, or
  // nothing to translate), else a view of scratch, which is overwritten. Scratch grows to three times
  // the text at most, so the kit hands over long texts in pieces.
  std::string_view Encode(std::string_view cp437, std::string& scratch) const;
  // How many bytes from the start of the text go on the line as they are.
  std::size_t Unchanged(std::string_view cp437) const;

  // Input: the bytes that arrived, in order; appends to ready what is complete.
  void Decode(std::string_view arrived, std::string& ready);
  // Drops a held sequence (typed before a read began, or the line is closing).
  void DiscardHeld();
  bool Holding() const { return !heldTail_.empty(); }

 private:
  // Decodes bytes onto ready; returns the incomplete sequence at its end (empty when there is none).
  static std::string_view DecodeOnto(std::string_view bytes, std::string& ready);

  bool utf8_ = false;
  std::string heldTail_;  // the bytes so far of a sequence still incomplete, one to three
};

}  // namespace nd
