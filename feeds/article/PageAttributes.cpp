#include "feeds/article/PageAttributes.h"

#include <libxml/chvalid.h>

#include "feeds/text/Utf8.h"
#include "shared/AsciiCase.h"

namespace nd::feeds::extraction {

namespace {

// The parser reads an element's or an attribute's name in pieces of this many characters.
constexpr std::size_t kParserNamePiece = 100;

bool AsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool HtmlNameStart(char c) { return AsciiLetter(c) || c == '_' || c == ':' || c == '.'; }
bool HtmlNameChar(char c) { return HtmlNameStart(c) || (c >= '0' && c <= '9') || c == '-'; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An XML name's characters, as the parser reads a document type's name or an instruction's target.
bool XmlNameCodePoint(char32_t c, bool first) {
  const auto v = static_cast<unsigned int>(c);
  if (c == '_' || c == ':' || xmlIsBaseCharQ(v) || xmlIsIdeographicQ(v)) return true;
  return !first && (c == '.' || c == '-' || xmlIsDigitQ(v) || xmlIsCombiningQ(v) || xmlIsExtenderQ(v));
}

bool XmlNameStartsAt(std::string_view html, std::size_t at) {
  if (at >= html.size()) return false;
  return XmlNameCodePoint(NextCodePoint(html, at), true);
}

std::size_t XmlNameEnd(std::string_view html, std::size_t at) {
  for (bool first = true; at < html.size(); first = false) {
    std::size_t next = at;
    if (!XmlNameCodePoint(NextCodePoint(html, next), first)) break;
    at = next;
  }
  return at;
}

std::size_t SkipBlanks(std::string_view html, std::size_t at) {
  while (at < html.size() && Blank(html[at])) ++at;
  return at;
}

// Past the '>' at or after `at`, or the end.
std::size_t PastGreaterThan(std::string_view html, std::size_t at) {
  const auto gt = html.find('>', at);
  return gt == std::string_view::npos ? html.size() : gt + 1;
}

// Past a quoted literal at `at`, or `at` itself when none starts there.
std::size_t PastLiteral(std::string_view html, std::size_t at) {
  if (at >= html.size() || (html[at] != '"' && html[at] != '\'')) return at;
  const auto end = html.find(html[at], at + 1);
  return end == std::string_view::npos ? html.size() : end + 1;
}

// Past a document type declaration whose name starts at `at` (after "<!DOCTYPE").
std::size_t PastDoctype(std::string_view html, std::size_t at) {
  at = SkipBlanks(html, at);
  if (XmlNameStartsAt(html, at)) at = XmlNameEnd(html, at);
  at = SkipBlanks(html, at);
  if (StartsWithNoCase(html.substr(at), "SYSTEM")) {
    at = PastLiteral(html, SkipBlanks(html, at + 6));
  } else if (StartsWithNoCase(html.substr(at), "PUBLIC")) {
    at = PastLiteral(html, SkipBlanks(html, at + 6));
    at = PastLiteral(html, SkipBlanks(html, at));
  }
  return PastGreaterThan(html, at);
}

}  // namespace

std::optional<std::string> BoundAttributes(std::string_view html) {
  std::string out;
  std::size_t copied = 0;
  bool changed = false;
  std::string_view raw;  // "script" or "style" while in its text
  const std::size_t n = html.size();
  std::size_t i = 0;
  auto endsTag = [&](std::size_t at) { return html[at] == '>' || (html[at] == '/' && at + 1 < n && html[at + 1] == '>'); };
  while (i < n) {
    if (!raw.empty()) {
      // The raw text ends at the end tag of its element; the parser reads an end tag of another name
      // that starts like it to its '>', and the text goes on.
      const auto at = html.find("</", i);
      if (at == std::string_view::npos) break;
      if (!StartsWithNoCase(html.substr(at + 2), raw)) {
        i = at + 2;
        continue;
      }
      std::size_t end = at + 2;
      while (end < n && end - (at + 2) < kParserNamePiece && HtmlNameChar(html[end])) ++end;
      if (SameNoCase(html.substr(at + 2, end - (at + 2)), raw)) raw = {};
      i = PastGreaterThan(html, end);
      continue;
    }
    const auto at = html.find('<', i);
    if (at == std::string_view::npos || at + 1 >= n) break;
    i = at;
    const char next = html[i + 1];
    if (next == '/') {
      i = i + 2 < n && HtmlNameStart(html[i + 2]) ? PastGreaterThan(html, i + 2) : i + 2;
    } else if (html.substr(i, 4) == "<!--") {
      // To the first "-->" or "--!>" after the opening, or the end.
      std::size_t end = n;
      for (auto dashes = html.find("--", i + 4); dashes != std::string_view::npos; dashes = html.find("--", dashes + 1)) {
        if (dashes + 2 < n && html[dashes + 2] == '>') {
          end = dashes + 3;
          break;
        }
        if (dashes + 3 < n && html[dashes + 2] == '!' && html[dashes + 3] == '>') {
          end = dashes + 4;
          break;
        }
      }
      i = end;
    } else if (next == '!' && SameNoCase(html.substr(i + 2, 7), "DOCTYPE")) {
      i = PastDoctype(html, i + 9);
    } else if (next == '?') {
      i = XmlNameStartsAt(html, i + 2) ? PastGreaterThan(html, i + 2) : i + 2;
    } else if (AsciiLetter(next)) {
      std::size_t j = i + 1;
      while (j < n && j - (i + 1) < kParserNamePiece && HtmlNameChar(html[j])) ++j;
      const std::string_view name = html.substr(i + 1, j - (i + 1));
      std::size_t attributes = 0;
      std::size_t dropFrom = std::string_view::npos;
      j = SkipBlanks(html, j);
      while (j < n && !endsTag(j)) {
        if (HtmlNameStart(html[j])) {
          const std::size_t start = j;
          while (j < n && j - start < kParserNamePiece && HtmlNameChar(html[j])) ++j;
          j = SkipBlanks(html, j);
          if (j < n && html[j] == '=') {
            j = SkipBlanks(html, j + 1);
            if (j < n && (html[j] == '"' || html[j] == '\'')) {
              j = PastLiteral(html, j);
            } else {
              while (j < n && !Blank(html[j]) && html[j] != '>') ++j;
            }
          }
          if (++attributes == kMaxPageAttributes + 1) dropFrom = start;
        } else {
          // Not an attribute: the parser skips it to the next blank or the tag's end.
          while (j < n && !Blank(html[j]) && !endsTag(j)) ++j;
        }
        j = SkipBlanks(html, j);
      }
      if (dropFrom != std::string_view::npos) {
        out.append(html.substr(copied, dropFrom - copied));
        copied = j;
        changed = true;
      }
      const bool empty = j < n && html[j] == '/';
      i = std::min(n, j + (empty ? 2 : 1));
      if (!empty && (SameNoCase(name, "script") || SameNoCase(name, "style"))) raw = SameNoCase(name, "script") ? "script" : "style";
    } else {
      ++i;
    }
  }
  if (!changed) return std::nullopt;
  out.append(html.substr(copied));
  return out;
}

}  // namespace nd::feeds::extraction
