// What the caller typed, as keys: the bytes of the line (after the transport's filters and the
// character set) worked through in order, piece by piece. The pieces are the same however the bytes
// were cut into reads, one read or a byte at a time, because everything a key may still need from the
// next read (the LF of a CR LF, the rest of an escape sequence) is kept here between reads.
//
// - A run of characters is one piece of text: every byte but the controls (0 to 31 and 127), so code
//   page 437 letters too (the character set has made them of what a UTF-8 terminal sends).
// - CR is Enter wherever it stands, and an LF or NUL right behind it belongs to the same Enter, in the
//   same read or the next: clients end a line with CR LF, CR NUL or CR alone. An LF after anything else
//   is Enter too (raw clients end lines with it).
// - BS (8) and DEL (127) each erase one character: terminals send either for Backspace.
// - An escape sequence (ESC, then [ or O, parameter and intermediate bytes 0x20 to 0x3F and a final
//   byte 0x40 to 0x7E) is dropped whole: an arrow key or a function key never shows as text. A control
//   byte inside one cuts it short and counts on its own, so that Enter is never swallowed with it.
// - Every other control byte is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nd {

struct KeyPiece {
  enum class Kind : std::uint8_t { None, Text, Enter, Erase };
  Kind kind = Kind::None;
  std::string_view text;  // for Text: the characters, a view of the bytes worked through
};

class CallerKeys {
 public:
  // The next piece of bytes from at on, with at most most characters of text (at least one); at moves
  // past it and past everything dropped before it. None when only dropped bytes were left.
  KeyPiece Next(std::string_view bytes, std::size_t& at, std::size_t most);
  // Bytes thrown away unread (typed before a read began) still finish an Enter or an escape sequence,
  // or begin one that the next read finishes.
  void Skip(std::string_view bytes);

 private:
  enum class State : std::uint8_t { Plain, AfterCr, Escape, Sequence };
  State state_ = State::Plain;
};

}  // namespace nd
