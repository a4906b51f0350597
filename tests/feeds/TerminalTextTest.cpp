#include "feeds/text/TerminalText.h"

#include <gtest/gtest.h>

namespace nd::feeds {
namespace {

// What feeds and servers send reaches the terminal with every control character shown, none obeyed.
TEST(TerminalText, ControlsFromFeedsAreShownNotObeyed) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"windows-1252\x07\x1b\\", "windows-1252^G^[\\"},
      {"\x1b]0;owned\x07title", "^[]0;owned^Gtitle"},
      {"line\r\nnext\ttab\x7f", "line^M^Jnext^Itab^?"},
      {"csi \xc2\x9b" "2J and \x9b" "2J", "csi \\xC2\\x9B2J and \\x9B2J"},  // C1 as UTF-8 and as a lone byte
      {"bad \xff\xc3 bytes", "bad \\xFF\\xC3 bytes"},
      {"Caf\xc3\xa9 \xe2\x80\x9cok\xe2\x80\x9d \xef\xbf\xbd", "Caf\xc3\xa9 \xe2\x80\x9cok\xe2\x80\x9d \xef\xbf\xbd"},
  };
  const TerminalText utf8("UTF-8");
  for (const Case& c : cases) EXPECT_EQ(utf8.Shown(c.text), c.shown) << c.text;
  // On a terminal of another character set, what it lacks is "?" and controls are shown the same way.
  const TerminalText ascii("ANSI_X3.4-1968");
  EXPECT_EQ(ascii.Shown("Caf\xc3\xa9\x1b[2J \xe4\xb8\xad"), "Caf?^[[2J ?");
}

// A news file's code page 437 line as the terminal shows it: the same glyphs the door shows.
TEST(TerminalText, NewsTextInTheTerminalsCharacterSet) {
  EXPECT_EQ(TerminalText("UTF-8").ShownCp437("Caf\x82 owners \xc9\xcd\xbb"), "Caf\xc3\xa9 owners \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97");
  EXPECT_EQ(TerminalText("ISO-8859-1").ShownCp437("Caf\x82 owners"), "Caf\xe9 owners");
  const std::string ascii = TerminalText("ANSI_X3.4-1968").ShownCp437("Caf\x82 \xc9\xcd\xbb");
  EXPECT_EQ(ascii.substr(0, 3), "Caf");
  for (unsigned char c : ascii) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
  EXPECT_EQ(TerminalText("ANSI_X3.4-1968").ShownCp437("\xCD\xCD\xCD"), "===");  // a headline's rule
  EXPECT_EQ(TerminalText("ISO-8859-1").ShownCp437("\xCD"), "=");
}

}  // namespace
}  // namespace nd::feeds
