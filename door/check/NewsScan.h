// What a text file's bytes hold, for the folder check: line ends, the longest line, control bytes and
// whether its letters look like UTF-8 rather than code page 437. Taken in one pass, a piece at a time,
// in time proportional to the bytes and in constant memory, so a news file of any size is looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nd::check {

struct TextShape {
  std::uint64_t bytes = 0;       // up to a Ctrl-Z, which ends the file for the door
  std::uint64_t hidden = 0;      // bytes after a Ctrl-Z, which the door never reads
  std::uint64_t crlf = 0, lf = 0, cr = 0;  // line ends: CR LF, LF alone, CR alone
  std::uint64_t lines = 0;       // as a terminal shows them: every kind of line end ends one
  std::uint64_t longest = 0;     // columns of the longest line (characters, in the file's character set)
  std::uint64_t longestLine = 0;  // its number, from 1
  std::uint64_t wide = 0;        // lines longer than kWidestLine columns
  std::uint64_t nul = 0;         // NUL bytes, which the door leaves out
  std::uint64_t escapes = 0;     // ESC bytes: colour sequences, shown as text to a monochrome caller
  std::uint64_t controls = 0;    // other control bytes but TAB: they reach the caller as they are
  std::uint64_t firstControlLine = 0;
  std::uint64_t utf8 = 0;        // well-formed UTF-8 characters of two to four bytes
  std::uint64_t notUtf8 = 0;     // bytes from 128 up that are not part of one

  // High bytes that all make UTF-8 characters: text written in UTF-8, which a code page 437 caller sees
  // as two to four odd letters a character.
  bool LooksUtf8() const { return utf8 > 0 && notUtf8 == 0; }
  // "CR LF", "LF", "CR", "mixed (3 CR LF, 1 LF)", or "none" for a file of one line without an end.
  std::string LineEnds() const;
};

// The longest line a caller's 80-column screen shows without wrapping it.
inline constexpr std::uint64_t kWidestLine = 79;

class TextScan {
 public:
  void Add(std::string_view bytes);
  // The shape of everything added; no more may be added after.
  TextShape Finish();

 private:
  void EndLine();

  TextShape shape_;
  bool afterCr_ = false;
  bool done_ = false;  // a Ctrl-Z was met
  std::uint64_t column_ = 0;      // of the line so far, as code page 437 (one byte a column)
  std::uint64_t utf8Column_ = 0;  // the same counting a UTF-8 character as one
  int pending_ = 0;               // continuation bytes a UTF-8 character still needs
  int sequence_ = 0;              // bytes of that character so far
  // The longest line both ways, since which way counts is known only at the end.
  std::uint64_t longestCp437_ = 0, longestCp437Line_ = 0, wideCp437_ = 0;
  std::uint64_t longestUtf8_ = 0, longestUtf8Line_ = 0, wideUtf8_ = 0;
};

}  // namespace nd::check
