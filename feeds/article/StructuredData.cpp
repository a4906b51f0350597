// The page's structured data (JSON-LD): the article's body and headline.
//
// Read with nlohmann-json's event (SAX) parser: it keeps no tree of the document, only a flag per
// open bracket, and it loops instead of recursing, so a script as big as the page costs the page's
// bytes once more and no more. The handler still stops at kMaxDepth open brackets.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "feeds/article/Extractor.h"
#include "feeds/text/HtmlText.h"

namespace nd::feeds::extraction {

namespace {

using Json = nlohmann::json;

// No structured data nests this deep; a script that does is no article's.
constexpr std::size_t kMaxDepth = 64;

// The script's text as strict JSON: pages often leave a line break or tab unescaped inside a
// story's body, so control characters inside strings are escaped here; the escapes \b and \f
// become a space, as no story means either. One pass, linear.
std::string Strict(std::string_view text) {
  static constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (!inString) {
      inString = c == '"';
      out.push_back(c);
    } else if (escaped) {
      escaped = false;
      if (c == 'b' || c == 'f') {
        out.push_back(' ');
      } else {
        out.push_back('\\');
        out.push_back(c);
      }
    } else if (c == '\\') {
      escaped = true;
    } else if (byte < 0x20) {
      out += "\\u00";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    } else {
      inString = c != '"';
      out.push_back(c);
    }
  }
  if (escaped) out.push_back('\\');
  return out;
}

// Takes the string values of "articleBody" (the longest) and of "headline" (the first) wherever
// they stand, in the order they are written. Only an article's body: the types of structured data
// that have one are all articles, reviews and reports; "text" of other types (a comment, a FAQ
// answer) is no story. What was read before a fault in the JSON stays read.
class Reader {
 public:
  Reader(std::string& body, std::string& title) : body_(body), title_(title) {}

  bool null() { return Value(); }
  bool boolean(bool) { return Value(); }
  bool number_integer(Json::number_integer_t) { return Value(); }
  bool number_unsigned(Json::number_unsigned_t) { return Value(); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return Value(); }
  bool binary(Json::binary_t&) { return Value(); }
  bool string(Json::string_t& value) {
    if (key_ == Key::kBody && value.size() > body_.size()) body_ = std::move(value);
    if (key_ == Key::kHeadline && !headlineRead_) {
      title_ = DecodeCharacterReferences(value);
      headlineRead_ = true;
    }
    return Value();
  }
  bool key(Json::string_t& name) {
    key_ = name == "articleBody" ? Key::kBody : name == "headline" ? Key::kHeadline : Key::kOther;
    return true;
  }
  bool start_object(std::size_t) { return Open(); }
  bool start_array(std::size_t) { return Open(); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Key { kOther, kBody, kHeadline };

  bool Value() {
    key_ = Key::kOther;
    return true;
  }
  bool Open() {
    key_ = Key::kOther;
    return ++depth_ <= kMaxDepth;
  }
  bool Close() {
    --depth_;
    return true;
  }

  std::string& body_;
  std::string& title_;
  Key key_ = Key::kOther;
  bool headlineRead_ = false;
  std::size_t depth_ = 0;
};

}  // namespace

void Extractor::ReadStructuredData(const Info& script) {
  const std::string json = Strict(NodeText(script.node, kMaxPageBytes));
  std::string title;
  Reader reader(structuredBody_, title);
  // A fault is the handler's false, never an exception: the handler's parse_error returns it.
  Json::sax_parse(json.begin(), json.end(), &reader, nlohmann::detail::input_format_t::json, false);
  if (structuredTitle_.empty()) structuredTitle_ = std::move(title);
}

}  // namespace nd::feeds::extraction
