// What the feed tool prints on the sysop's terminal. Much of it comes from feeds and servers (titles,
// encoding names, addresses, servers' and parsers' messages), and a control byte among it would reach
// the terminal as a command (a new window title, a cleared screen): every one is shown as ^X or \xNN
// instead. Text is written in the terminal's character set, the news files' code page 437 included.
#pragma once

#include <string>
#include <string_view>

namespace nd::feeds {

class TerminalText {
 public:
  // `charset` as nl_langinfo(CODESET) names it: "UTF-8", "ISO-8859-1", "ANSI_X3.4-1968".
  explicit TerminalText(std::string charset = "UTF-8");

  // Any bytes, read as UTF-8: C0 controls and DEL as ^X, C1 controls and bytes that are no UTF-8 as
  // \xNN; then in the terminal's character set ("?" for what it lacks).
  std::string Shown(std::string_view text) const;

  // A news file's line: the glyphs of its code page 437 bytes.
  std::string ShownCp437(std::string_view cp437) const;

 private:
  std::string InCharset(std::string utf8) const;
  std::string charset_;
  bool utf8_ = true;
};

}  // namespace nd::feeds
