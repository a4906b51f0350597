// A page's encoding: a byte-order mark, the answer's charset, a <meta> charset near the start, or UTF-8.
#include <cctype>

#include "feeds/article/ArticleExtract.h"
#include "feeds/article/ElementKinds.h"
#include "feeds/read/FeedDecoder.h"
#include "feeds/text/Utf8.h"
#include "shared/AsciiCase.h"

namespace nd::feeds {

namespace {

using extraction::IsAsciiSpace;

// Where a page's <meta> charset may be: browsers look at the first 1024 bytes; pages that put a long
// script or style first get a little more.
constexpr std::size_t kMetaSniffBytes = 4096;

std::string MetaCharset(std::string_view bytes) {
  const std::string head = LowerCased(bytes.substr(0, kMetaSniffBytes));
  for (auto at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const auto end = head.find('>', at);
    const std::string_view tag = std::string_view(head).substr(at, end == std::string::npos ? std::string::npos : end - at);
    const auto cs = tag.find("charset");
    if (cs == std::string_view::npos) continue;
    std::size_t i = cs + 7;
    while (i < tag.size() && IsAsciiSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && (IsAsciiSpace(tag[i]) || tag[i] == '"' || tag[i] == '\'')) ++i;
    std::string name;
    while (i < tag.size() && name.size() < 40 &&
           (std::isalnum(static_cast<unsigned char>(tag[i])) || tag[i] == '-' || tag[i] == '_' || tag[i] == '.' || tag[i] == ':')) {
      name.push_back(tag[i++]);
    }
    // A page that reached us as bytes is not UTF-16 whatever its <meta> says (it could not say so).
    if (name.starts_with("utf-16")) name = "utf-8";
    if (!name.empty()) return name;
  }
  return {};
}

// Text that is valid UTF-8 and uses it: a page in a legacy encoding all but never is.
bool PlainlyUtf8(std::string_view bytes) {
  bool multibyte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t from = i;
    if (NextCodePoint(bytes, i) == 0xFFFD && i == from + 1) return false;
    multibyte = true;
  }
  return multibyte;
}

}  // namespace

std::string PageToUtf8(std::string_view bytes, const std::string& httpCharset, std::string* encoding) {
  std::string charset = httpCharset;
  if (charset.empty()) {
    charset = MetaCharset(bytes);
    // A page saved from a browser is written out as UTF-8 but keeps the <meta> of the encoding it
    // was served in.
    if (!charset.empty() && PlainlyUtf8(bytes)) charset = "utf-8";
  }
  FeedDecoder decoder(charset);
  std::string out;
  decoder.Decode(bytes, out);
  decoder.Finish(out);
  if (encoding) *encoding = decoder.Encoding();
  return out;
}

}  // namespace nd::feeds
