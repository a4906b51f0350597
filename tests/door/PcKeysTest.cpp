// The sysop's keys as ncurses decodes them, turned into what a PC keyboard gives.
#include <gtest/gtest.h>

#include <curses.h>

#include <string>

#include "door/link/PcKeys.h"

namespace nd {
namespace {

TEST(PcKeys, KeysBecomeWhatAPcGives) {
  struct Case {
    int status;
    unsigned key;
    std::string bytes;
  };
  const Case cases[] = {
      {OK, 'a', "a"},
      {OK, 127, "\x08"},           // the Backspace key of most terminals
      {OK, 8, "\x08"},             // Ctrl-H
      {KEY_CODE_YES, KEY_BACKSPACE, "\x08"},
      {OK, '\r', "\r"},
      {OK, '\n', "\r"},
      {KEY_CODE_YES, KEY_ENTER, "\r"},
      {OK, 27, "\x1b"},
      {OK, 3, "\x03"},
      {KEY_CODE_YES, KEY_F(1), std::string("\0;", 2)},
      {KEY_CODE_YES, KEY_UP, std::string("\0H", 2)},
      {KEY_CODE_YES, KEY_DC, std::string("\0S", 2)},
      {OK, 0x2502, "\xb3"},        // a typed box character is its code page 437 byte
      {OK, 0xe9, "\x82"},          // é
  };
  for (const Case& c : cases) {
    auto press = PcKeyFromCurses(c.status, c.key);
    ASSERT_TRUE(press.has_value()) << c.key;
    EXPECT_FALSE(press->f10);
    EXPECT_EQ(press->bytes, c.bytes) << c.key;
  }
}

TEST(PcKeys, F10IsOnlyTheEventAndUnknownKeysAreDropped) {
  auto f10 = PcKeyFromCurses(KEY_CODE_YES, KEY_F(10));
  ASSERT_TRUE(f10.has_value());
  EXPECT_TRUE(f10->f10);
  EXPECT_TRUE(f10->bytes.empty());
  EXPECT_FALSE(PcKeyFromCurses(KEY_CODE_YES, KEY_MOUSE).has_value());
  EXPECT_FALSE(PcKeyFromCurses(OK, 0x4e00).has_value());  // no code page 437 glyph
}

}  // namespace
}  // namespace nd
