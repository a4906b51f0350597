// The shape of a text file's bytes as the folder check reports it: line ends, the longest line,
// control bytes and UTF-8 against code page 437, the same however the bytes are cut into pieces.
#include "door/check/NewsScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nd::check {
namespace {

// Feeds the bytes in order and calls Finish once, after the last piece. The last piece may be
// shorter, since substr stops at the end. A piece of 0 would never advance the loop.
TextShape ShapeOf(const std::string& bytes, std::size_t piece) {
  TextScan scan;
  for (std::size_t at = 0; at < bytes.size(); at += piece) scan.Add(std::string_view(bytes).substr(at, piece));
  return scan.Finish();
}

TEST(TextScan, LineEndsLongestLineAndLetters) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string ends;
    // Line numbers count from 1, and of equally long lines the first is reported: the four
    // one-column lines of the mixed case give longestLine 1.
    std::uint64_t lines, longest, longestLine, wide;
    bool utf8;
  };
  const std::string wide(80, 'w');
  const std::vector<Case> cases = {
      {"CR LF", "ab\r\ncdef\r\n", "CR LF", 2, 4, 2, 0, false},
      {"LF alone, a last line without an end", "ab\ncdef\nxyz", "LF", 3, 4, 2, 0, false},
      {"CR alone", "ab\rc\r", "CR", 2, 2, 1, 0, false},
      {"mixed", "a\r\nb\nc\r\nd\r", "mixed (2 CR LF, 1 LF, 1 CR)", 4, 1, 1, 0, false},
      {"no line end at all", "one line", "none", 1, 8, 1, 0, false},
      {"code page 437 box drawing, one column a byte", "\xC9\xCD\xCD\xBB\r\n", "CR LF", 1, 4, 1, 0, false},
      {"UTF-8, one column a character", "\xE2\x95\x94\xE2\x95\x90\xC3\xA9\r\n", "CR LF", 1, 3, 1, 0, true},
      {"a lone high byte among UTF-8 is code page 437", "\xC3\xA9 \xE9\r\n", "CR LF", 1, 4, 1, 0, false},
      {"a UTF-8 character cut by the line end", "\xE2\x95\r\n\x94\r\n", "CR LF", 2, 2, 1, 0, false},
      {"lines past 79 columns counted", "short\r\n" + wide + "\r\n" + wide + "w\r\n", "CR LF", 3, 81, 3, 2, false},
      {"NULs are no columns", std::string("a\0\0b\r\n", 6), "CR LF", 1, 2, 1, 0, false},
  };
  for (const auto& c : cases) {
    // The first size hands over everything in one call. Pieces of 1 split every CR LF and every
    // multi-byte character; pieces of 2 split only some, as in "a\r" then "\nb".
    for (std::size_t piece : {c.bytes.size() + 1, std::size_t{1}, std::size_t{2}}) {
      const TextShape shape = ShapeOf(c.bytes, piece);
      EXPECT_EQ(shape.LineEnds(), c.ends) << c.what << ", pieces of " << piece;
      EXPECT_EQ(shape.lines, c.lines) << c.what << ", pieces of " << piece;
      EXPECT_EQ(shape.longest, c.longest) << c.what << ", pieces of " << piece;
      EXPECT_EQ(shape.longestLine, c.longestLine) << c.what << ", pieces of " << piece;
      EXPECT_EQ(shape.wide, c.wide) << c.what << ", pieces of " << piece;
      // Plain ASCII is not reported as UTF-8, and one stray high byte makes the whole text count a
      // column a byte: C3 A9, a blank and E9 are 4 columns, not 3.
      EXPECT_EQ(shape.LooksUtf8(), c.utf8) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(TextScan, ControlBytesAndTheEndAtCtrlZ) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after the NUL. Pieces of 3 part the last CR from its LF and put
  // the Ctrl-Z in mid-piece, with more pieces following.
  const TextShape shape = ShapeOf("tab\there\r\n\x1b[1mbold\r\nbell\a\0\r\n\x1a hidden\r\n"s, 3);
  EXPECT_EQ(shape.escapes, 1u);
  EXPECT_EQ(shape.controls, 1u);  // the bell; a tab is text
  EXPECT_EQ(shape.firstControlLine, 3u);
  EXPECT_EQ(shape.nul, 1u);
  EXPECT_EQ(shape.lines, 3u);  // nothing after the Ctrl-Z counts
  EXPECT_EQ(shape.bytes, 28u);
  // The three lines before the Ctrl-Z hold 10 + 10 + 8 = 28 bytes; the 9 after it are hidden, and
  // the Ctrl-Z itself is in neither count.
  EXPECT_EQ(shape.hidden, 9u);
}

}  // namespace
}  // namespace nd::check
