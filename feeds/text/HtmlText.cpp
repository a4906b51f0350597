/*
 * Turns feed HTML or plain text into paragraphs, or into a single line, in one forward scan that
 * takes broken markup as it comes. HtmlToParagraphs first undoes one level of escaping when the
 * text has no real tag but shows an escaped one. Convert then sends decoded text to a
 * ParagraphBuilder and turns the tags ReadTag finds into the builder's calls for breaks, headings,
 * tables and preformatted text. The builder holds the paragraph and table state, Convert only the
 * stack of open lists, and Finish comes last to hand over the result. Plain text takes its own
 * path, where neither tags nor references are read.
 */
#include "feeds/text/HtmlText.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>

#include "shared/AsciiCase.h"
#include "feeds/text/ParagraphBuilder.h"
#include "feeds/text/Utf8.h"

namespace nd::feeds {

namespace {

using htmltext::IsSpace;
using htmltext::ParagraphBuilder;

// A reference at text[0] == '&': the character and the length taken, or nothing when it is not one
// (the '&' then stands for itself).
std::optional<std::pair<char32_t, std::size_t>> Reference(std::string_view text) {
  // The shortest forms taken have three characters, such as "&lt" or "&#9"; this also guarantees
  // that text[1] exists.
  if (text.size() < 3) return std::nullopt;
  if (text[1] == '#') {
    std::size_t i = 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t start = i;
    std::uint32_t value = 0;
    // Eight digits cannot overflow 32 bits: hex reaches 0xFFFFFFFF at most, decimal 99999999.
    while (i < text.size() && i - start < 8 &&
           (hex ? std::isxdigit(static_cast<unsigned char>(text[i])) : std::isdigit(static_cast<unsigned char>(text[i])))) {
      const char c = LowerAtoZ(text[i]);
      // For "&#x41;" this gives 4, then 4 * 16 + 1 = 65, the letter 'A'.
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(c >= 'a' ? c - 'a' + 10 : c - '0');
      ++i;
    }
    if (i == start) return std::nullopt;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) {  // too many digits
      // One past the last code point, so the range test below yields U+FFFD. The surplus digits
      // are still consumed, or they would show up as text.
      value = 0x110000;
      ++i;
    }
    if (i < text.size() && text[i] == ';') ++i;
    char32_t cp = value;
    cp = FromC1Control(cp);
    // Zero, surrogates and numbers past 0x10FFFF still count as references, so their source text
    // disappears. The test reads value, not cp, so what FromC1Control returned has no bearing on
    // them.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) cp = 0xFFFD;
    return std::pair{cp, i};
  }
  std::size_t i = 1;
  while (i < text.size() && i < 40 && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
  if (i == 1) return std::nullopt;
  const bool semicolon = i < text.size() && text[i] == ';';
  const std::string name(text.substr(1, i - 1));
  // Without the ';' only the few names old pages leave bare are taken.
  if (!semicolon && name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "nbsp") return std::nullopt;
  // The length counts the '&' and, where present, the ';': 4 for "&lt;", 3 for a bare "&lt".
  const std::size_t length = i + (semicolon ? 1 : 0);
  if (name == "apos") return std::pair{char32_t{'\''}, length};
  if (const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()))) {
    return std::pair{static_cast<char32_t>(entity->value), length};
  }
  return std::nullopt;
}

// Expects names as ReadTag leaves them, in lower case and without a prefix. Convert asks only
// after its own branches, so names such as "li" or "table" do not get this far, and "tbody" does
// only outside a table.
bool IsBlockElement(std::string_view name) {
  static constexpr std::array<std::string_view, 40> blocks = {
      "p",      "div",     "h1",     "h2",      "h3",       "h4",     "h5",      "h6",    "blockquote", "ul",
      "ol",     "dl",      "dt",     "dd",      "table",    "tr",     "thead",   "tbody", "tfoot",      "caption",
      "section", "article", "header", "footer", "figure",   "figcaption", "hr", "address", "nav",      "aside",
      "main",   "form",    "fieldset", "details", "summary", "center", "body",   "html",  "li",         "pre"};
  return std::find(blocks.begin(), blocks.end(), name) != blocks.end();
}

struct Tag {
  std::string name;  // lower case
  bool closing = false;
  // Runs from the end of the name to the '>', a final '/' included. It points into the text given
  // to ReadTag, which must outlive the Tag.
  std::string_view attributes;
  std::size_t length = 0;  // of the whole tag in the text
};

// A tag at text[0] == '<', or nothing when the '<' stands for itself.
std::optional<Tag> ReadTag(std::string_view text) {
  Tag tag;
  std::size_t i = 1;
  if (i < text.size() && text[i] == '/') {
    tag.closing = true;
    ++i;
  }
  // A letter must follow, so the '<' in "a < b" or "<3" remains text.
  if (i >= text.size() || !std::isalpha(static_cast<unsigned char>(text[i]))) return std::nullopt;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == ':' || text[i] == '-')) {
    tag.name.push_back(LowerAtoZ(text[i]));
    ++i;
  }
  const std::size_t attributes = i;
  char quote = 0;
  // A '>' inside quotes does not end the tag, as in <a title="x>y">. A quote left open takes the
  // rest of the text into the tag.
  while (i < text.size()) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
    ++i;
  }
  tag.attributes = text.substr(attributes, i - attributes);
  // Without a closing '>' i already stands at the end, and i + 1 would carry the caller past it.
  tag.length = std::min(i + 1, text.size());
  // Namespaced names ("xhtml:p") count by their local part.
  if (const auto colon = tag.name.rfind(':'); colon != std::string::npos) tag.name.erase(0, colon + 1);
  return tag;
}

// The first position of "</name" at or after `from`, without regard to case; the end when none.
std::size_t FindClosing(std::string_view text, std::size_t from, std::string_view name) {
  for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
    if (StartsWithNoCase(text.substr(at + 2), name)) return at;
  }
  // With no closing tag, Convert drops everything after the opening one.
  return text.size();
}

// Decodes in one pass and does not look at its own output again: "&amp;lt;" becomes "&lt;", not
// "<".
std::string DecodeSegment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    if (const auto ref = Reference(text.substr(amp))) {
      AppendUtf8(out, ref->first);
      i = amp + ref->second;
    } else {
      out.push_back('&');
      i = amp + 1;
    }
  }
  return out;
}

// Markup escaped twice reads, after one decoding, as tags in text: "&lt;p&gt;" with no real tag. An
// escaped tag needs a "&gt;" somewhere after it, so only the last "&gt;" is looked for (once: looking
// after every "&lt;" made a text of many "&lt;a" and no "&gt;" take time by the square of its size).
bool EscapedTwice(std::string_view html) {
  // One real '<' shows that the markup is not escaped as a whole; its "&lt;" are then meant as
  // text.
  if (html.find('<') != std::string_view::npos) return false;
  const std::size_t lastGt = html.rfind("&gt;");
  if (lastGt == std::string_view::npos) return false;
  for (std::size_t at = html.find("&lt;"); at != std::string_view::npos && at < lastGt; at = html.find("&lt;", at + 4)) {
    std::size_t i = at + 4;
    if (i < html.size() && html[i] == '/') ++i;
    // In "&lt;p&gt;" lastGt is 5 and i is 4, at the 'p', so the answer is true. In "1 &lt; 2 &gt;
    // 0" a blank follows, and it is false. Staying below lastGt also keeps html[i] in range.
    if (i < lastGt && std::isalpha(static_cast<unsigned char>(html[i]))) return true;
  }
  return false;
}

// One entry for each open list, so an outer list's count carries on once an inner list has closed.
struct ListState {
  bool ordered = false;
  int next = 1;
};

// Each turn of the loop moves i forward, also for unclosed or malformed markup, which is what ends
// the loop.
std::vector<Paragraph> Convert(std::string_view html) {
  ParagraphBuilder out;
  std::vector<ListState> lists;
  std::size_t i = 0;
  while (i < html.size()) {
    const auto lt = html.find('<', i);
    const std::size_t textEnd = lt == std::string_view::npos ? html.size() : lt;
    if (textEnd > i) {
      const std::string_view text = html.substr(i, textEnd - i);
      if (text.find('&') == std::string_view::npos) {
        out.Text(text);
      } else {
        out.Text(DecodeSegment(text));
      }
    }
    i = textEnd;
    if (i >= html.size()) break;
    const std::string_view rest = html.substr(i);
    if (rest.starts_with("<!--")) {
      // The search starts behind the opening's own dashes, so they cannot count as part of the
      // close.
      const auto end = rest.find("-->", 4);
      i += end == std::string_view::npos ? rest.size() : end + 3;
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      const auto end = rest.find("]]>");
      // CDATA is literal, so its references are not decoded: "&amp;" inside stays five characters.
      // The 9 is the length of the opening mark.
      out.Text(rest.substr(9, end == std::string_view::npos ? std::string_view::npos : end - 9));
      i += end == std::string_view::npos ? rest.size() : end + 3;
      continue;
    }
    // Doctypes and processing instructions are dropped. This has to follow the comment and CDATA
    // tests, whose marks also begin with "<!" and whose content may hold a '>'.
    if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?')) {
      const auto end = rest.find('>');
      i += end == std::string_view::npos ? rest.size() : end + 1;
      continue;
    }
    const auto tag = ReadTag(rest);
    if (!tag) {
      // Only the '<' is consumed; what follows is scanned again as ordinary text.
      out.Text("<");
      ++i;
      continue;
    }
    i += tag->length;
    // Compared as a view: its length first, so that most names are told apart without a byte read.
    const std::string_view name = tag->name;
    // A line break first: the commonest tag of all in some texts, one a line.
    if (name == "br") {
      out.LineBreak();
      continue;
    }
    if (!tag->closing && (name == "script" || name == "style" || name == "head" || name == "title" ||
                          name == "noscript" || name == "template" || name == "svg" || name == "math")) {
      // A self-closed tag has no content, and looking for its end would swallow the text after it.
      if (tag->attributes.ends_with("/")) continue;
      const std::size_t end = FindClosing(html, i, name);
      i = end;
      if (i < html.size()) {
        const auto close = html.find('>', i);
        i = close == std::string_view::npos ? html.size() : close + 1;
      }
      continue;
    }
    if (name == "pre" || name == "listing" || name == "xmp" || name == "plaintext") {
      tag->closing ? out.EndPre() : out.StartPre();
    } else if (name == "ul" || name == "ol") {
      out.Break();
      if (tag->closing) {
        // A stray closing tag may find no list open, and pop_back on an empty vector is undefined.
        if (!lists.empty()) lists.pop_back();
      } else {
        lists.push_back({name == "ol", 1});
      }
    } else if (name == "li") {
      out.Break();
      if (!tag->closing) {
        if (!lists.empty() && lists.back().ordered) {
          out.Text(std::to_string(lists.back().next++) + ". ");
        } else {
          out.Text("- ");
        }
      }
    } else if (name == "table") {
      tag->closing ? out.EndTable() : out.StartTable();
    } else if (name == "tr") {
      tag->closing ? out.EndRow() : out.StartRow();
    } else if (name == "td" || name == "th") {
      if (!tag->closing) out.StartCell();
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      // "hr" also has two letters and starts with 'h', but fails the digit test and ends up as a
      // plain block below.
      tag->closing ? out.Break() : out.StartHeading();
    } else if ((name == "thead" || name == "tbody" || name == "tfoot") && out.InTable()) {
      // rows follow
    } else if (IsBlockElement(name)) {
      // Opening and closing tags both break, so "a<div>b</div>c" is split on either side of b.
      // Names not known here, such as "span", leave the text around them joined.
      out.Break();
    }
  }
  return out.Finish();
}

}  // namespace

std::string DecodeCharacterReferences(std::string_view text) { return DecodeSegment(text); }

// Escapes for text content, not for attribute values, as quotes and '>' stay as they are. What it
// appends holds no "&gt;", so on its own it is not taken by EscapedTwice for escaped markup.
void AppendHtmlEscaped(std::string& out, std::string_view text) {
  for (;;) {
    const auto special = text.find_first_of("&<");
    out.append(text.substr(0, special));
    if (special == std::string_view::npos) return;
    out.append(text[special] == '&' ? "&amp;" : "&lt;");
    text.remove_prefix(special + 1);
  }
}

std::vector<Paragraph> HtmlToParagraphs(std::string_view html) {
  // "&lt;p&gt;A &amp;amp; B" becomes "<p>A &amp; B" here, and Convert then reads a paragraph "A &
  // B".
  if (EscapedTwice(html)) return Convert(DecodeSegment(html));
  return Convert(html);
}

std::vector<Paragraph> PlainToParagraphs(std::string_view text) {
  std::vector<Paragraph> out;
  Paragraph current;
  std::size_t i = 0;
  // The bound includes the end, so text ending in '\n' gets a last empty line, which closes its
  // paragraph.
  while (i <= text.size()) {
    auto end = text.find('\n', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(i, end - i);
    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    if (std::all_of(line.begin(), line.end(), IsSpace)) {
      if (!current.text.empty()) out.push_back(std::move(current));
      // A moved-from string has no specified content, and the next line tests whether it is empty.
      current = Paragraph{};
    } else {
      if (!current.text.empty()) current.text.push_back('\n');
      current.text.append(line);
    }
    i = end + 1;
  }
  // Text that does not end in a line break still has its last paragraph pending.
  if (!current.text.empty()) out.push_back(std::move(current));
  return out;
}

namespace {

// Runs of spacing become one blank and none leads or trails: paragraphs "a \n b" and "c" give "a b
// c".
std::string OneLine(const std::vector<Paragraph>& paragraphs) {
  std::string out;
  for (const auto& p : paragraphs) {
    for (char c : p.text) {
      if (IsSpace(c)) {
        if (!out.empty() && out.back() != ' ') out.push_back(' ');
      } else {
        out.push_back(c);
      }
    }
    // Keeps the last word of one paragraph from running into the first of the next.
    if (!out.empty() && out.back() != ' ') out.push_back(' ');
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string HtmlToLine(std::string_view html) { return OneLine(HtmlToParagraphs(html)); }

// The text need not be split into paragraphs first, since OneLine folds blank lines like other
// spacing.
std::string PlainToLine(std::string_view text) { return OneLine({Paragraph{std::string(text), false}}); }

}  // namespace nd::feeds
