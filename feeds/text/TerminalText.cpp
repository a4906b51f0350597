#include "feeds/text/TerminalText.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "feeds/text/Utf8.h"
#include "shared/AsciiCase.h"
#include "shared/Cp437.h"

namespace nd::feeds {

namespace {

class Converter {
 public:
  explicit Converter(const std::string& to) : cd_(iconv_open((to + "//TRANSLIT").c_str(), "UTF-8")) {}
  ~Converter() {
    if (Valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

void AppendHex(std::string& out, unsigned char byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", byte);
  out += hex;
}

}  // namespace

TerminalText::TerminalText(std::string charset) : charset_(std::move(charset)) {
  utf8_ = SameNoCase(charset_, "UTF-8") || SameNoCase(charset_, "UTF8");
}

std::string TerminalText::Shown(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const char32_t cp = NextCodePoint(text, at);
    if (cp < 0x20 || cp == 0x7F) {
      out.push_back('^');
      out.push_back(static_cast<char>(cp ^ 0x40));
    } else if ((cp >= 0x80 && cp < 0xA0) || (cp == 0xFFFD && at - start == 1)) {
      // A C1 control, or a byte that starts no character: each byte as it stands.
      for (std::size_t k = start; k < at; ++k) AppendHex(out, static_cast<unsigned char>(text[k]));
    } else {
      out.append(text.substr(start, at - start));
    }
  }
  return InCharset(std::move(out));
}

std::string TerminalText::ShownCp437(std::string_view cp437) const {
  std::string utf8;
  utf8.reserve(cp437.size());
  for (const char c : cp437) {
    // A headline's rule in plain '=' where the terminal has no double line (iconv would give '?').
    if (!utf8_ && c == '\xCD') {
      utf8.push_back('=');
      continue;
    }
    AppendUtf8(utf8, Cp437Glyph(static_cast<std::uint8_t>(c)));
  }
  return InCharset(std::move(utf8));
}

// The text has no control character left, and iconv writes none for a character set's letters.
std::string TerminalText::InCharset(std::string utf8) const {
  if (utf8_) return utf8;
  const Converter converter(charset_);
  std::string out;
  char buffer[256];
  char* in = utf8.data();
  std::size_t left = utf8.size();
  while (left > 0) {
    char* to = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = converter.Valid() ? iconv(converter.Get(), &in, &left, &to, &room) : static_cast<std::size_t>(-1);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // A character the terminal cannot show (or no converter at all): "?" for it, ASCII as it is.
    std::size_t at = static_cast<std::size_t>(in - utf8.data());
    const auto byte = static_cast<unsigned char>(utf8[at]);
    NextCodePoint(utf8, at);
    out.push_back(byte < 0x80 ? static_cast<char>(byte) : '?');
    left -= at - static_cast<std::size_t>(in - utf8.data());
    in = utf8.data() + at;
  }
  return out;
}

}  // namespace nd::feeds
