// The extracted paragraphs made fit to print, and their size.
#include <algorithm>
#include <cctype>

#include "feeds/article/Extractor.h"
#include "feeds/text/Utf8.h"

namespace nd::feeds::extraction {

// Paragraphs as they may be printed: no control character but line breaks, none without a letter,
// digit or other visible character of some script.
std::vector<Paragraph> Tidy(std::vector<Paragraph> paragraphs) {
  std::vector<Paragraph> out;
  for (Paragraph& p : paragraphs) {
    std::string text;
    text.reserve(p.text.size());
    bool visible = false;
    for (std::size_t i = 0; i < p.text.size();) {
      const std::size_t from = i;
      // Printable ASCII goes as it is.
      while (i < p.text.size() && p.text[i] >= 0x20 && p.text[i] < 0x7F) ++i;
      if (i > from) {
        text.append(p.text, from, i - from);
        visible = visible || std::any_of(p.text.begin() + static_cast<std::ptrdiff_t>(from),
                                         p.text.begin() + static_cast<std::ptrdiff_t>(i),
                                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        continue;
      }
      const char32_t cp = NextCodePoint(p.text, i);
      if (cp == '\n' || cp == ' ' || (cp == '\t' && p.row)) {  // a row's cells are apart by tabs
        text.push_back(static_cast<char>(cp));
      } else if (cp == '\t' || cp == 0xA0) {
        text.push_back(' ');
      } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x200B || cp == 0xFEFF || cp == 0xAD) {
        // left out
      } else {
        if (cp == 0xFFFD && i == from + 1) {
          AppendUtf8(text, cp);
        } else {
          text.append(p.text, from, i - from);
        }
        visible = visible || cp >= 0x80 || std::isalnum(static_cast<int>(cp));
      }
    }
    if (!visible) continue;
    p.text = std::move(text);
    out.push_back(std::move(p));
  }
  return out;
}

std::size_t Chars(const std::vector<Paragraph>& text) {
  std::size_t n = 0;
  for (const auto& p : text) n += CountText(p.text).chars;
  return n;
}

}  // namespace nd::feeds::extraction
