// The page's structured data (JSON-LD): the article's body and headline.
#include <optional>
#include <string>
#include <string_view>

#include "feeds/article/Extractor.h"
#include "feeds/text/HtmlText.h"
#include "feeds/text/Utf8.h"
#include "shared/AsciiCase.h"

namespace nd::feeds::extraction {

namespace {

// A JSON string starting at text[at] == '"', decoded; `at` moves past it.
std::optional<std::string> JsonString(std::string_view text, std::size_t& at) {
  std::string out;
  std::size_t i = at + 1;
  char32_t high = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      at = i + 1;
      if (high) AppendUtf8(out, 0xFFFD);
      return out;
    }
    if (c != '\\') {
      if (high) AppendUtf8(out, 0xFFFD), high = 0;
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    const char e = text[i + 1];
    i += 2;
    if (e == 'u') {
      if (i + 4 > text.size()) break;
      char32_t unit = 0;
      for (int k = 0; k < 4; ++k) {
        const char h = LowerAtoZ(text[i + k]);
        if (!std::isxdigit(static_cast<unsigned char>(h))) return std::nullopt;
        unit = unit * 16 + static_cast<char32_t>(h >= 'a' ? h - 'a' + 10 : h - '0');
      }
      i += 4;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (high) AppendUtf8(out, 0xFFFD);
        high = unit;
        continue;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF && high) {
        AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        high = 0;
        continue;
      }
      if (high) AppendUtf8(out, 0xFFFD), high = 0;
      AppendUtf8(out, unit);
      continue;
    }
    if (high) AppendUtf8(out, 0xFFFD), high = 0;
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'b': case 'f': out.push_back(' '); break;
      default: out.push_back(e);
    }
  }
  return std::nullopt;
}

// The string values of every "key": "..." in JSON text, in order, to `take` (false stops). A string
// that does not end stops the search too: any later one would run to the same end, and the
// search stays linear.
template <typename Take>
void JsonValues(std::string_view json, std::string_view key, Take take) {
  const std::string quoted = "\"" + std::string(key) + "\"";
  for (auto at = json.find(quoted); at != std::string_view::npos; at = json.find(quoted, at)) {
    std::size_t i = at + quoted.size();
    at = i;
    while (i < json.size() && IsAsciiSpace(json[i])) ++i;
    if (i >= json.size() || json[i] != ':') continue;
    ++i;
    while (i < json.size() && IsAsciiSpace(json[i])) ++i;
    if (i >= json.size() || json[i] != '"') continue;
    auto value = JsonString(json, i);
    if (!value || !take(std::move(*value))) return;
    at = i;
  }
}

}  // namespace

void Extractor::ReadStructuredData(const Info& script) {
  const std::string json = NodeText(script.node, kMaxPageBytes);
  // Only an article's body: the types of structured data that have one are all articles, reviews
  // and reports; "text" of other types (a comment, a FAQ answer) is no story.
  JsonValues(json, "articleBody", [&](std::string body) {
    if (body.size() > structuredBody_.size()) structuredBody_ = std::move(body);
    return true;
  });
  if (structuredTitle_.empty()) {
    JsonValues(json, "headline", [&](std::string headline) {
      structuredTitle_ = DecodeCharacterReferences(headline);
      return false;
    });
  }
}

}  // namespace nd::feeds::extraction
