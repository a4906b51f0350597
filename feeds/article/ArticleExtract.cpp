#include "feeds/article/ArticleExtract.h"

#include <libxml/HTMLparser.h>
#include <libxml/chvalid.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>

#include "feeds/read/FeedDecoder.h"
#include "feeds/read/FeedParser.h"
#include "feeds/article/PageWalls.h"
#include "feeds/text/Utf8.h"
#include "shared/AsciiCase.h"

namespace nd::feeds {

namespace {

// ---- The page's encoding ----------------------------------------------------------------------

// Where a page's <meta> charset may be: browsers look at the first 1024 bytes; pages that put a long
// script or style first get a little more.
constexpr std::size_t kMetaSniffBytes = 4096;

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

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

// ---- Attributes past a bound ------------------------------------------------------------------
//
// libxml2's HTML parser compares each attribute of a start tag with every one before it, so that one
// element with a great many attributes takes time that grows with their square. Before the parser
// sees a page, a start tag's attributes after the first kMaxPageAttributes are dropped: the page is
// read here as that parser reads it (its comments, instructions, document type, end tags, the raw
// text of script and style, a start tag's attributes as it splits them), so that what it takes for
// one start tag is what is counted here.

constexpr std::size_t kMaxPageAttributes = 64;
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

// The page with no start tag holding more than kMaxPageAttributes attributes; nothing when it had none.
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

// ---- What elements are --------------------------------------------------------------------------

bool In(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold any of the story's text.
bool NeverText(std::string_view n) {
  return In(n, {"script", "style", "noscript", "template", "svg", "math", "iframe", "object", "embed", "applet", "head",
                "title", "meta", "link", "input", "button", "select", "textarea", "option", "nav", "aside", "footer",
                "figcaption", "img", "picture", "video", "audio", "source", "canvas", "dialog", "map", "frameset",
                "frame", "base"});
}

// Inline elements: their text runs on in the text around them.
bool Inline(std::string_view n) {
  return In(n, {"a", "span", "em", "strong", "b", "i", "u", "sup", "sub", "small", "mark", "abbr", "cite", "code", "q",
                "time", "font", "s", "del", "ins", "kbd", "var", "samp", "label", "bdi", "bdo", "wbr", "data", "dfn",
                "big", "tt", "strike", "nobr", "ruby", "rt", "rp", "acronym", "img", "picture", "br"});
}

// The elements the HTML-to-text step is given as they are; any other element that is not inline
// goes to it as a <div>, so that words on either side of a block never run together.
bool KeptAsTag(std::string_view n) {
  return In(n, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "ul", "ol", "li", "dl", "dt", "dd",
                "table", "tr", "td", "th", "thead", "tbody", "tfoot", "caption", "pre", "br", "section", "article",
                "header", "figure", "hr", "main", "center", "address", "details", "summary"});
}

bool Heading(std::string_view n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }

// Elements whose own inline text counts as a paragraph of the page.
bool ParagraphLike(std::string_view n) {
  return In(n, {"p", "pre", "td", "blockquote", "div", "section", "article", "main", "center", "font", "span"});
}

// Class and id hints. A name is cut into words at every character that is not a letter or digit; the
// long words count wherever they appear in the name, the short ones only as whole words.
struct Hints {
  bool positive = false;
  bool negative = false;
  bool unlikely = false;  // hardly ever holds a story: dropped before scoring, when the first pass
  bool maybe = false;     // overrides `unlikely`
  bool byline = false;
  bool caption = false;
};

bool AnyWithin(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

bool AnyWord(std::string_view text, std::initializer_list<std::string_view> words) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i && In(text.substr(i, j - i), words)) return true;
    i = j;
  }
  return false;
}

Hints HintsOf(std::string_view names) {
  Hints h;
  if (names.empty()) return h;
  h.positive = AnyWithin(names, {"article", "body", "content", "entry", "hentry", "h-entry", "main", "page", "post",
                                 "text", "blog", "story", "prose"});
  h.negative = AnyWithin(names, {"hidden", "banner", "combx", "comment", "com-", "contact", "foot", "gdpr", "masthead",
                                 "media", "meta", "outbrain", "taboola", "promo", "related", "scroll", "share",
                                 "shoutbox", "sidebar", "skyscraper", "sponsor", "shopping", "tags", "tool", "widget",
                                 "social", "newsletter", "subscri", "signup", "recommend", "popular", "trending",
                                 "advert", "byline", "author", "caption"}) ||
               AnyWord(names, {"ad", "ads", "nav", "menu", "hid", "credit", "date", "dateline", "timestamp", "teaser"});
  h.unlikely = AnyWithin(names, {"banner", "breadcrumb", "combx", "comment", "community", "cover-wrap", "disqus",
                                 "extra", "footer", "gdpr", "header", "legends", "menu", "related", "remark",
                                 "replies", "rss", "shoutbox", "sidebar", "skyscraper", "social", "sponsor",
                                 "supplemental", "ad-break", "agegate", "pagination", "pager", "popup",
                                 "yom-remote", "newsletter", "subscri", "outbrain", "taboola", "share"}) ||
               AnyWord(names, {"ad", "ads", "nav"});
  h.maybe = AnyWithin(names, {"and", "article", "body", "column", "content", "main", "shadow", "mathjax", "story"});
  h.byline = AnyWithin(names, {"byline", "author", "dateline", "writtenby", "p-author", "timestamp", "published",
                               "pubdate", "posted-on", "post-date", "entry-date", "article-date", "meta-date"}) ||
             AnyWord(names, {"date", "time", "credit", "credits"});
  h.caption = AnyWithin(names, {"caption", "figcaption", "photo-credit", "image-credit"});
  return h;
}

// ---- The document -------------------------------------------------------------------------------

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

std::string_view NameOf(const xmlNode* n) { return n->name ? reinterpret_cast<const char*>(n->name) : ""; }

// An attribute's value without a copy (the HTML parser keeps it as one text child), or empty.
std::string_view Attribute(const xmlNode* n, std::string_view name) {
  for (const xmlAttr* a = n->properties; a; a = a->next) {
    if (a->name && NameOf(reinterpret_cast<const xmlNode*>(a)) == name) {
      if (a->children && a->children->type == XML_TEXT_NODE && a->children->content) {
        return reinterpret_cast<const char*>(a->children->content);
      }
      return {};
    }
  }
  return {};
}

struct TextCount {
  std::size_t chars = 0;   // characters that are not blanks
  std::size_t commas = 0;  // commas of any script
};

TextCount CountText(std::string_view text) {
  TextCount c;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) == 0x80 || b <= 0x20) continue;
    ++c.chars;
    if (b == ',') ++c.commas;
    // U+FF0C FULLWIDTH COMMA, U+3001 IDEOGRAPHIC COMMA, U+060C ARABIC COMMA
    if (b == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBC' && text[i + 2] == '\x8C') ++c.commas;
    if (b == 0xE3 && i + 2 < text.size() && text[i + 1] == '\x80' && text[i + 2] == '\x81') ++c.commas;
    if (b == 0xD8 && i + 1 < text.size() && text[i + 1] == '\x8C') ++c.commas;
  }
  return c;
}

// What is known of one element. Counts are of the text under it that the current pass keeps.
struct Info {
  xmlNode* node = nullptr;
  int parent = -1;
  std::string_view name;
  Hints hints;
  bool hidden = false;
  bool never = false;       // NeverText
  bool dropped = false;     // left out by this pass before scoring
  bool cut = false;         // left out of the article when cleaning
  std::size_t chars = 0, linkChars = 0, commas = 0;
  std::size_t ownChars = 0, ownCommas = 0;  // inline text not inside a block child
  bool blockChild = false;
  int paragraphs = 0, images = 0, listItems = 0, inputs = 0, embeds = 0, headings = 0;
  std::size_t paragraphChars = 0;  // text of the paragraphs under it (what scoring counts)
  int depth = 0;
  bool scored = false;
  double score = 0;
};

struct Pass {
  bool stripUnlikely = true;
  bool weighClasses = true;
  bool cleanConditionally = true;
};

class Extractor {
 public:
  explicit Extractor(xmlDoc* doc) : doc_(doc) { Index(); }

  Article Run();

 private:
  void Index();
  void ReadStructuredData(const Info& script);
  void Measure(const Pass& pass);
  int ClassWeight(const Info& e, const Pass& pass) const {
    if (!pass.weighClasses) return 0;
    return (e.hints.positive ? 25 : 0) - (e.hints.negative ? 25 : 0) +
           (Attribute(e.node, "itemprop").find("articleBody") != std::string_view::npos ? 50 : 0);
  }
  void Initialise(Info& e, const Pass& pass);
  double LinkDensity(const Info& e) const { return e.chars == 0 ? 0 : static_cast<double>(e.linkChars) / static_cast<double>(e.chars); }
  std::vector<int> Choose(const Pass& pass);
  void Clean(const std::vector<int>& roots, const Pass& pass);
  bool CutConditionally(const Info& e, const Pass& pass) const;
  bool IsTitle(const Info& heading) const;
  int JoinParts(int top) const;
  // `linkChars` gets how much of the text is in links.
  std::string Html(const std::vector<int>& roots, std::size_t& chars, std::size_t& linkChars) const;
  int IndexOf(const xmlNode* n) const {
    return n && n->type == XML_ELEMENT_NODE && n->_private ? static_cast<int>(reinterpret_cast<std::intptr_t>(n->_private)) - 1 : -1;
  }

  xmlDoc* doc_;
  std::vector<Info> elements_;  // in document order: a parent before its children
  int body_ = -1;
  std::string structuredBody_;
  std::string structuredTitle_;
  std::string metaTitle_;
  std::string pageTitle_;
  std::vector<std::string> titleKeys_;
};

// How much of a heading's text is compared with the page's title; a title whose letters and digits
// are more than twice as many is no heading's.
constexpr std::size_t kMaxHeadingText = 2000;
constexpr std::size_t kMaxTitleKey = 2 * kMaxHeadingText;

// Whether `text` holds `part`, in time linear in their sizes (Knuth, Morris and Pratt).
bool Contains(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  std::vector<std::size_t> fallback(part.size(), 0);
  for (std::size_t i = 1, k = 0; i < part.size(); ++i) {
    while (k > 0 && part[i] != part[k]) k = fallback[k - 1];
    if (part[i] == part[k]) ++k;
    fallback[i] = k;
  }
  for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != part[k]) k = fallback[k - 1];
    if (text[i] == part[k] && ++k == part.size()) return true;
  }
  return false;
}

// Lower-case letters and digits of a text only, for comparing a heading with the page's title.
std::string Key(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      out.push_back(static_cast<char>(b));
    } else if (std::isalnum(b)) {
      out.push_back(LowerAtoZ(static_cast<char>(b)));
    }
  }
  return out;
}

std::string NodeText(const xmlNode* n, std::size_t limit) {
  std::string out;
  std::vector<const xmlNode*> stack{n};
  while (!stack.empty() && out.size() < limit) {
    const xmlNode* at = stack.back();
    stack.pop_back();
    if (at->type == XML_TEXT_NODE || at->type == XML_CDATA_SECTION_NODE) {
      if (at->content) out.append(reinterpret_cast<const char*>(at->content));
      continue;
    }
    if (at->type != XML_ELEMENT_NODE && at != n) continue;
    const xmlNode* last = nullptr;
    for (const xmlNode* c = at->children; c; c = c->next) last = c;
    for (const xmlNode* c = last; c; c = c->prev) stack.push_back(c);
  }
  return out;
}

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

void Extractor::Index() {
  xmlNode* root = xmlDocGetRootElement(doc_);
  if (!root) return;
  // Depth first without recursion: the parser bounds the depth, but nothing here should rely on it.
  std::vector<std::pair<xmlNode*, int>> stack{{root, -1}};
  while (!stack.empty()) {
    auto [n, parent] = stack.back();
    stack.pop_back();
    if (n->type != XML_ELEMENT_NODE) continue;
    Info e;
    e.node = n;
    e.parent = parent;
    e.name = NameOf(n);
    e.depth = parent < 0 ? 0 : elements_[static_cast<std::size_t>(parent)].depth + 1;
    const std::string names = LowerCased(std::string(Attribute(n, "class")) + " " + std::string(Attribute(n, "id")));
    e.hints = HintsOf(names);
    const std::string_view rel = Attribute(n, "rel");
    const std::string_view itemprop = Attribute(n, "itemprop");
    if (rel == "author" || itemprop.find("author") != std::string_view::npos || itemprop == "datePublished" ||
        itemprop == "dateModified") {
      e.hints.byline = true;
    }
    e.never = NeverText(e.name);
    const std::string style = LowerCased(Attribute(n, "style"));
    const std::string_view role = Attribute(n, "role");
    std::string compact;
    for (char c : style) {
      if (!IsAsciiSpace(c)) compact.push_back(c);
    }
    e.hidden = xmlHasProp(n, reinterpret_cast<const xmlChar*>("hidden")) != nullptr ||
               Attribute(n, "aria-hidden") == "true" || compact.find("display:none") != std::string::npos ||
               compact.find("visibility:hidden") != std::string::npos ||
               In(role, {"navigation", "menu", "menubar", "complementary", "alert", "alertdialog", "dialog", "banner",
                         "contentinfo", "search"});
    if (e.name == "script" && Attribute(n, "type").find("ld+json") != std::string_view::npos) ReadStructuredData(e);
    if (e.name == "meta") {
      const std::string_view property = Attribute(n, "property");
      if ((property == "og:title" || Attribute(n, "name") == "twitter:title") && metaTitle_.empty()) {
        metaTitle_ = DecodeCharacterReferences(Attribute(n, "content"));
      }
    }
    if (e.name == "title" && pageTitle_.empty()) pageTitle_ = NodeText(n, 1000);
    if (e.name == "body" && body_ < 0) body_ = static_cast<int>(elements_.size());
    n->_private = reinterpret_cast<void*>(static_cast<std::intptr_t>(elements_.size() + 1));
    const int self = static_cast<int>(elements_.size());
    elements_.push_back(e);
    xmlNode* last = nullptr;
    for (xmlNode* c = n->children; c; c = c->next) last = c;
    for (xmlNode* c = last; c; c = c->prev) {
      if (c->type == XML_ELEMENT_NODE) stack.emplace_back(c, self);
    }
  }
  // The title a heading of the page may repeat, with and without the site's name after a separator.
  for (const std::string* t : {&structuredTitle_, &metaTitle_, &pageTitle_}) {
    if (t->empty()) continue;
    titleKeys_.push_back(Key(*t));
    for (std::string_view separator : {" | ", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", " :: ", " / ", " \xC2\xBB "}) {
      const auto at = t->find(separator);
      if (at != std::string::npos && at > 0) titleKeys_.push_back(Key(std::string_view(*t).substr(0, at)));
      const auto last = t->rfind(separator);
      if (last != std::string::npos && last > 0) titleKeys_.push_back(Key(std::string_view(*t).substr(0, last)));
    }
  }
  std::erase_if(titleKeys_, [](const std::string& k) { return k.size() < 8 || k.size() > kMaxTitleKey; });
}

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

// Counts every element's text bottom up, leaving out what this pass drops.
void Extractor::Measure(const Pass& pass) {
  for (Info& e : elements_) {
    e.chars = e.linkChars = e.commas = e.ownChars = e.ownCommas = e.paragraphChars = 0;
    e.blockChild = false;
    e.paragraphs = e.images = e.listItems = e.inputs = e.embeds = e.headings = 0;
    e.scored = false;
    e.score = 0;
    e.cut = false;
    const bool parentDropped = e.parent >= 0 && elements_[static_cast<std::size_t>(e.parent)].dropped;
    const bool unlikely = pass.stripUnlikely && e.hints.unlikely && !e.hints.maybe && !In(e.name, {"body", "a", "article", "main", "html"}) &&
                          Attribute(e.node, "itemprop").find("articleBody") == std::string_view::npos;
    e.dropped = parentDropped || e.never || e.hidden || unlikely;
  }
  for (std::size_t k = elements_.size(); k-- > 0;) {
    Info& e = elements_[k];
    if (e.dropped) continue;
    for (const xmlNode* c = e.node->children; c; c = c->next) {
      if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
        const TextCount t = CountText(c->content ? reinterpret_cast<const char*>(c->content) : "");
        e.chars += t.chars;
        e.commas += t.commas;
        e.ownChars += t.chars;
        e.ownCommas += t.commas;
      }
    }
    if (e.name == "a") e.linkChars = e.chars;
    if (e.name == "p") ++e.paragraphs;
    if (e.name == "img" || e.name == "picture") ++e.images;
    if (e.name == "li") ++e.listItems;
    if (e.name == "input" || e.name == "select" || e.name == "textarea" || e.name == "button") ++e.inputs;
    if (e.name == "embed" || e.name == "object" || e.name == "iframe" || e.name == "video") ++e.embeds;
    if (Heading(e.name)) ++e.headings;
    if (ParagraphLike(e.name) && e.ownChars >= 25) e.paragraphChars += e.ownChars;
    if (e.parent < 0) continue;
    Info& p = elements_[static_cast<std::size_t>(e.parent)];
    // Images, inputs and embeds count even when this pass drops them: they tell what a box is.
    p.images += e.images;
    p.inputs += e.inputs;
    p.embeds += e.embeds;
    p.chars += e.chars;
    p.linkChars += e.name == "a" ? e.chars : e.linkChars;
    p.commas += e.commas;
    p.paragraphs += e.paragraphs;
    p.listItems += e.listItems;
    p.headings += e.headings;
    p.paragraphChars += e.paragraphChars;
    if (Inline(e.name)) {
      p.ownChars += e.ownChars;
      p.ownCommas += e.ownCommas;
    } else {
      p.blockChild = true;
    }
  }
  // Dropped elements still tell their parents of images, inputs and embeds.
  for (std::size_t k = elements_.size(); k-- > 0;) {
    const Info& e = elements_[k];
    if (!e.dropped || e.parent < 0) continue;
    Info& p = elements_[static_cast<std::size_t>(e.parent)];
    if (!p.dropped) {
      p.images += (e.name == "img" || e.name == "picture") ? 1 : 0;
      p.embeds += (e.name == "embed" || e.name == "object" || e.name == "iframe" || e.name == "video") ? 1 : 0;
      p.inputs += (e.name == "input" || e.name == "select" || e.name == "textarea" || e.name == "button") ? 1 : 0;
    }
  }
}

void Extractor::Initialise(Info& e, const Pass& pass) {
  if (e.scored) return;
  e.scored = true;
  double s = 0;
  if (e.name == "div") s = 5;
  else if (In(e.name, {"pre", "td", "blockquote"})) s = 3;
  else if (In(e.name, {"article", "main"})) s = 8;
  else if (In(e.name, {"address", "ol", "ul", "dl", "dd", "dt", "li", "form"})) s = -3;
  else if (Heading(e.name) || e.name == "th") s = -5;
  e.score = s + ClassWeight(e, pass);
}

// The elements that make the article: the best-scored container and those of its siblings that
// belong with it.
std::vector<int> Extractor::Choose(const Pass& pass) {
  std::vector<int> candidates;
  for (std::size_t k = 0; k < elements_.size(); ++k) {
    const Info& e = elements_[k];
    if (e.dropped || !ParagraphLike(e.name) || e.ownChars < 25) continue;
    if (e.name == "span" && !e.blockChild && e.parent >= 0 && !ParagraphLike(elements_[static_cast<std::size_t>(e.parent)].name)) continue;
    const double points = 1.0 + static_cast<double>(e.ownCommas) + std::min(static_cast<double>(e.ownChars) / 100.0, 3.0);
    // A paragraph (or a block with nothing but inline content) scores for the blocks around it; a
    // block that holds text of its own beside other blocks scores for itself too.
    int at = e.blockChild && e.name != "p" ? static_cast<int>(k) : e.parent;
    for (int level = 0; at >= 0 && level < 5; ++level) {
      Info& a = elements_[static_cast<std::size_t>(at)];
      if (a.name == "html") break;
      if (!a.scored) {
        Initialise(a, pass);
        candidates.push_back(at);
      }
      a.score += level == 0 ? points : level == 1 ? points / 2 : points / (level * 3);
      at = a.parent;
    }
  }
  std::vector<int> best;  // the five best, best first
  for (int c : candidates) {
    Info& e = elements_[static_cast<std::size_t>(c)];
    e.score *= 1.0 - LinkDensity(e);
    best.push_back(c);
    std::sort(best.begin(), best.end(), [&](int a, int b) {
      return elements_[static_cast<std::size_t>(a)].score > elements_[static_cast<std::size_t>(b)].score;
    });
    if (best.size() > 5) best.pop_back();
  }
  if (best.empty() || elements_[static_cast<std::size_t>(best[0])].name == "body") {
    return body_ >= 0 ? std::vector<int>{body_} : std::vector<int>{};
  }
  int top = best[0];
  const double topScore = elements_[static_cast<std::size_t>(top)].score;
  auto ancestors = [&](int n) {
    std::vector<int> out;
    for (int a = elements_[static_cast<std::size_t>(n)].parent; a >= 0; a = elements_[static_cast<std::size_t>(a)].parent) out.push_back(a);
    return out;
  };
  // A story cut into several containers of like score (one per paragraph group, say): their common
  // ancestor is the article when at least three of them share it.
  std::vector<std::vector<int>> others;
  for (std::size_t i = 1; i < best.size(); ++i) {
    if (elements_[static_cast<std::size_t>(best[i])].score >= topScore * 0.75) others.push_back(ancestors(best[i]));
  }
  if (others.size() >= 3) {
    for (int a : ancestors(top)) {
      if (a == body_ || elements_[static_cast<std::size_t>(a)].name == "html") break;
      int sharing = 0;
      for (const auto& list : others) sharing += std::find(list.begin(), list.end(), a) != list.end() ? 1 : 0;
      if (sharing >= 3) {
        top = a;
        break;
      }
    }
  }
  top = JoinParts(top);
  Info* t = &elements_[static_cast<std::size_t>(top)];
  if (!t->scored) Initialise(*t, pass);
  // A parent that scores better than the chosen block holds more of the story.
  double last = t->score;
  for (int a = t->parent; a >= 0 && a != body_; a = elements_[static_cast<std::size_t>(a)].parent) {
    const Info& p = elements_[static_cast<std::size_t>(a)];
    if (!p.scored) continue;
    if (p.score < topScore / 3) break;
    if (p.score > last) {
      top = a;
      break;
    }
    last = p.score;
  }
  // An only child says no more than its parent.
  for (;;) {
    const Info& e = elements_[static_cast<std::size_t>(top)];
    if (e.parent < 0 || e.parent == body_) break;
    const Info& p = elements_[static_cast<std::size_t>(e.parent)];
    int children = 0;
    for (const xmlNode* c = p.node->children; c; c = c->next) children += c->type == XML_ELEMENT_NODE ? 1 : 0;
    if (children != 1 || p.name == "html") break;
    top = e.parent;
  }
  t = &elements_[static_cast<std::size_t>(top)];
  if (!t->scored) Initialise(*t, pass);
  const double threshold = std::max(10.0, t->score * 0.2);
  if (t->parent < 0) return {top};
  std::vector<int> out;
  const std::string_view topClass = Attribute(t->node, "class");
  for (const xmlNode* c = elements_[static_cast<std::size_t>(t->parent)].node->children; c; c = c->next) {
    const int s = IndexOf(c);
    if (s < 0) continue;
    const Info& e = elements_[static_cast<std::size_t>(s)];
    if (s == top) {
      out.push_back(s);
      continue;
    }
    if (e.dropped) continue;
    const double bonus = !topClass.empty() && Attribute(e.node, "class") == topClass ? t->score * 0.2 : 0;
    if (e.scored && e.score + bonus >= threshold) {
      out.push_back(s);
    } else if (e.name == "p") {
      const double density = LinkDensity(e);
      const std::string text = e.chars < 80 ? NodeText(e.node, 400) : std::string();
      if ((e.chars > 80 && density < 0.25) ||
          (e.chars > 0 && e.chars <= 80 && density == 0 && (text.find(". ") != std::string::npos || text.ends_with(".")))) {
        out.push_back(s);
      }
    }
  }
  return out;
}

// A story the page cuts into parts between pictures and quotes, each part in a box of the same
// kind ("div.post-content" again and again), scattered where a score does not reach them all: the
// article is the one box that holds them all, when that box is mostly those parts.
int Extractor::JoinParts(int top) const {
  const Info& t = elements_[static_cast<std::size_t>(top)];
  const std::string_view kind = Attribute(t.node, "class");
  if (kind.empty()) return top;
  std::vector<int> parts;
  std::size_t partChars = 0;
  for (std::size_t k = 0; k < elements_.size(); ++k) {
    const Info& e = elements_[k];
    if (e.dropped || e.name != t.name || e.paragraphChars < 100 || Attribute(e.node, "class") != kind) continue;
    // Parts are not nested in one another.
    if (!parts.empty()) {
      int a = static_cast<int>(k);
      while (a >= 0 && a != parts.back()) a = elements_[static_cast<std::size_t>(a)].parent;
      if (a >= 0) continue;
    }
    parts.push_back(static_cast<int>(k));
    partChars += e.paragraphChars;
  }
  if (parts.size() < 2) return top;
  int common = parts[0];
  for (int p : parts) {
    int a = common, b = p;
    while (elements_[static_cast<std::size_t>(a)].depth > elements_[static_cast<std::size_t>(b)].depth) a = elements_[static_cast<std::size_t>(a)].parent;
    while (elements_[static_cast<std::size_t>(b)].depth > elements_[static_cast<std::size_t>(a)].depth) b = elements_[static_cast<std::size_t>(b)].parent;
    while (a != b) {
      a = elements_[static_cast<std::size_t>(a)].parent;
      b = elements_[static_cast<std::size_t>(b)].parent;
    }
    common = a;
  }
  const Info& c = elements_[static_cast<std::size_t>(common)];
  if (common == top || c.name == "html" || static_cast<double>(c.paragraphChars) > 1.5 * static_cast<double>(partChars) ||
      LinkDensity(c) > 0.35) {
    return top;
  }
  return common;
}

bool Extractor::IsTitle(const Info& heading) const {
  if (titleKeys_.empty() || heading.chars > 400) return false;
  const std::string key = Key(std::string_view(NodeText(heading.node, kMaxHeadingText)).substr(0, kMaxHeadingText));
  if (key.size() < 8) return false;
  // The size first: a title much longer than the heading is never compared with it.
  return std::any_of(titleKeys_.begin(), titleKeys_.end(), [&](const std::string& t) {
    return key.size() * 2 >= t.size() && Contains(t, key);
  });
}

bool Extractor::CutConditionally(const Info& e, const Pass& pass) const {
  const int weight = ClassWeight(e, pass);
  const bool list = e.name == "ul" || e.name == "ol";
  // A list's score starts below nothing (most lists are menus): its names decide.
  if (weight < 0 || (!list && weight + (e.scored ? e.score : 0) < 0)) return true;
  if (e.commas >= 10) return false;
  const double density = LinkDensity(e);
  const int paragraphs = e.paragraphs;
  const int items = e.listItems - 100;
  // A story's own lists may be all links (a blog's list of changes): lists of other stories are
  // known by their names, above.
  if (list) return false;
  // A table of data (a header row, or many rows and columns of text) is the story's.
  if (e.name == "table" && e.chars > 200 && density < 0.2) return false;
  if (e.images > 1 && paragraphs * 2 < e.images && e.name != "figure") return true;
  if (items > paragraphs) return true;
  if (e.inputs > paragraphs / 3) return true;
  if (e.chars < 25 && (e.images == 0 || e.images > 2) && e.headings == 0) return true;
  if (weight < 25 && density > 0.2 && e.chars < 2000) return true;
  if (weight >= 25 && density > 0.5) return true;
  if ((e.embeds == 1 && e.chars < 75) || e.embeds > 1) return true;
  return false;
}

// Marks what inside the article is not the story.
void Extractor::Clean(const std::vector<int>& roots, const Pass& pass) {
  std::vector<std::pair<int, bool>> stack;  // an element, and whether it is one of the roots
  for (auto r = roots.rbegin(); r != roots.rend(); ++r) stack.emplace_back(*r, true);
  while (!stack.empty()) {
    const auto [k, isRoot] = stack.back();
    stack.pop_back();
    Info& e = elements_[static_cast<std::size_t>(k)];
    if (e.dropped) continue;
    bool cut = false;
    if (!isRoot) {
      if (Heading(e.name)) {
        cut = e.name == "h1" || (pass.weighClasses && ClassWeight(e, pass) < 0) || IsTitle(e);
      } else if (e.hints.byline && e.chars < 200 && !e.hints.positive) {
        cut = true;
      } else if (e.hints.caption && e.chars < 400) {
        cut = true;
      } else if (e.name == "header" && (e.chars < 400 || LinkDensity(e) > 0.3)) {
        cut = true;
      } else if (e.name == "figure" && e.paragraphs == 0) {
        cut = true;  // an image, a video or an embed with its caption
      } else if (pass.cleanConditionally &&
                 In(e.name, {"form", "fieldset", "table", "ul", "ol", "div", "section", "figure", "dl", "header"})) {
        cut = CutConditionally(e, pass);
      }
    }
    if (cut) {
      e.cut = true;
      continue;
    }
    for (const xmlNode* c = e.node->children; c; c = c->next) {
      if (const int i = IndexOf(c); i >= 0) stack.emplace_back(i, false);
    }
  }
}

// The article as simple HTML for the HTML-to-text step: blocks it knows, text escaped once.
std::string Extractor::Html(const std::vector<int>& roots, std::size_t& chars, std::size_t& linkChars) const {
  std::string out;
  chars = linkChars = 0;
  struct Step {
    const xmlNode* node;
    bool closing;
  };
  int links = 0;  // links open around the current text
  for (int r : roots) {
    std::vector<Step> stack{{elements_[static_cast<std::size_t>(r)].node, false}};
    while (!stack.empty()) {
      const Step step = stack.back();
      stack.pop_back();
      const xmlNode* n = step.node;
      if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
        if (!n->content) continue;
        const std::string_view text = reinterpret_cast<const char*>(n->content);
        AppendHtmlEscaped(out, text);
        const std::size_t count = CountText(text).chars;
        chars += count;
        if (links > 0) linkChars += count;
        continue;
      }
      const int k = IndexOf(n);
      if (k < 0) continue;
      const Info& e = elements_[static_cast<std::size_t>(k)];
      if (e.dropped || e.cut) continue;
      const std::string_view tag = KeptAsTag(e.name) ? e.name : Inline(e.name) ? std::string_view() : std::string_view("div");
      if (step.closing) {
        if (!tag.empty() && tag != "br" && tag != "hr") out.append("</").append(tag).append(">");
        if (e.name == "a") --links;
        continue;
      }
      if (e.name == "a") ++links;
      if (!tag.empty()) out.append("<").append(tag).append(">");
      if (tag == "br" || tag == "hr") continue;
      stack.push_back({n, true});
      const xmlNode* last = nullptr;
      for (const xmlNode* c = n->children; c; c = c->next) last = c;
      for (const xmlNode* c = last; c; c = c->prev) stack.push_back({c, false});
    }
  }
  return out;
}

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

Article Extractor::Run() {
  Article article;
  article.title = !structuredTitle_.empty() ? structuredTitle_ : !metaTitle_.empty() ? metaTitle_ : HtmlToLine(pageTitle_);
  std::vector<Paragraph> best;
  std::size_t bestChars = 0;
  // Each pass trusts the page's look less: the first drops boxes by their names before scoring,
  // the second keeps them, the third ignores class names, the fourth keeps every box of the chosen
  // container. A story shorter than a few sentences is tried again, and a later pass is taken only
  // when it finds much more: the boxes it keeps are comments and sign-up forms as often as not.
  constexpr std::size_t kEnough = 250;
  const std::array<Pass, 4> passes = {Pass{true, true, true}, Pass{false, true, true}, Pass{false, false, true},
                                      Pass{false, false, false}};
  for (const Pass& pass : passes) {
    if (elements_.empty()) break;
    Measure(pass);
    const std::vector<int> roots = Choose(pass);
    if (roots.empty()) break;
    Clean(roots, pass);
    std::size_t htmlChars = 0, linkChars = 0;
    std::vector<Paragraph> text = Tidy(HtmlToParagraphs(Html(roots, htmlChars, linkChars)));
    // Mostly links is a list of other pages (an index, a menu), not a story.
    if (linkChars * 2 > htmlChars) text.clear();
    const std::size_t chars = Chars(text);
    if (chars > bestChars * 2) {
      best = std::move(text);
      bestChars = chars;
    }
    if (bestChars >= kEnough) break;
  }
  // The page's structured data tells its body, but without its paragraphs: taken only where the
  // page's own markup gave much less.
  if (!structuredBody_.empty()) {
    std::vector<Paragraph> structured = Tidy(structuredBody_.find('<') != std::string::npos ? HtmlToParagraphs(structuredBody_)
                                                                                          : PlainToParagraphs(structuredBody_));
    const std::size_t chars = Chars(structured);
    if (chars > bestChars * 2 && chars >= 100) {
      best = std::move(structured);
      bestChars = chars;
    }
  }
  // Less than a couple of sentences is a page without an article (an index, a login, an error).
  constexpr std::size_t kLeast = 140;
  if (bestChars >= kLeast) article.paragraphs = std::move(best);
  return article;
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

Article ExtractArticle(std::string_view html, const std::string& baseUrl) {
  if (html.size() > kMaxPageBytes) return {};
  InitFeedParsing();
  const std::optional<std::string> bounded = BoundAttributes(html);
  if (bounded) html = *bounded;
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                      HTML_PARSE_COMPACT | HTML_PARSE_IGNORE_ENC;
  std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(html.data(), static_cast<int>(html.size()),
                                                      baseUrl.empty() ? nullptr : baseUrl.c_str(), "UTF-8", options));
  if (!doc) return {};
  Extractor extractor(doc.get());
  Article article = extractor.Run();
  // A consent, subscription or JavaScript wall's message is no article.
  if (const std::string_view wall = WallOf(article.paragraphs); !wall.empty()) {
    article.paragraphs.clear();
    article.wall = wall;
  }
  return article;
}

std::size_t WordCount(const std::vector<Paragraph>& text) {
  std::size_t words = 0;
  for (const auto& p : text) {
    bool in = false;
    for (char c : p.text) {
      const bool blank = c == ' ' || c == '\n' || c == '\t';
      if (!blank && !in) ++words;
      in = !blank;
    }
  }
  return words;
}

}  // namespace nd::feeds
