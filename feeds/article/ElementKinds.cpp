/*
 * Sorts a page's elements for the extraction in two ways: by tag name, against fixed lists, and by
 * class and id names, against substrings and whole words that set independent hints. The tag tests
 * keep no state and may overlap: "img" is both never text and inline, "span" both inline and
 * paragraph-like. HintsOf joins the matches of the shared word table with lists of its own.
 * Comparisons are byte for byte, so names must come in lower case.
 */
#include "feeds/article/ElementKinds.h"

#include <cctype>

#include "feeds/article/BoilerplateWords.h"

namespace nd::feeds::extraction {

bool NeverText(std::string_view n) {
  return In(n, {"script", "style", "noscript", "template", "svg", "math", "iframe", "object", "embed", "applet", "head",
                "title", "meta", "link", "input", "button", "select", "textarea", "option", "nav", "aside", "footer",
                "figcaption", "img", "picture", "video", "audio", "source", "canvas", "dialog", "map", "frameset",
                "frame", "base"});
}

bool Inline(std::string_view n) {
  return In(n, {"a", "span", "em", "strong", "b", "i", "u", "sup", "sub", "small", "mark", "abbr", "cite", "code", "q",
                "time", "font", "s", "del", "ins", "kbd", "var", "samp", "label", "bdi", "bdo", "wbr", "data", "dfn",
                "big", "tt", "strike", "nobr", "ruby", "rt", "rp", "acronym", "img", "picture", "br"});
}

// A block that is neither here nor in Inline, such as "form" or "fieldset", is the kind that is
// passed on as a div.
bool KeptAsTag(std::string_view n) {
  return In(n, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "ul", "ol", "li", "dl", "dt", "dd",
                "table", "tr", "td", "th", "thead", "tbody", "tfoot", "caption", "pre", "br", "section", "article",
                "header", "figure", "hr", "main", "center", "address", "details", "summary"});
}

bool ParagraphLike(std::string_view n) {
  return In(n, {"p", "pre", "td", "blockquote", "div", "section", "article", "main", "center", "font", "span"});
}

namespace {

// Matches inside longer words too: "foot" also catches "footer", and "and" catches "brand". A
// short word that would hit too much this way belongs in an AnyWord list.
bool AnyWithin(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

// Compares whole runs of letters and digits: "main_nav-2" gives "main", "nav" and "2", so "nav"
// matches there but not in "navy". The casts to unsigned char are needed because isalnum is
// undefined for the negative values that UTF-8 bytes have where char is signed.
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

}  // namespace

// Hints do not exclude each other: "main-nav" is positive and maybe through "main", negative and
// unlikely through the word "nav". ClassWeight then adds 25 and takes 25 off.
Hints HintsOf(std::string_view names) {
  Hints h;
  if (names.empty()) return h;
  h.positive = AnyWithin(names, {"article", "body", "content", "entry", "hentry", "h-entry", "main", "page", "post",
                                 "text", "blog", "story", "prose"});
  // Comments, share and sign-up boxes, links to other stories, notices, bylines, footers and
  // advertising, in every language the table has: below the story, and dropped before scoring but
  // for a byline.
  const unsigned boilerplate = BoilerplateInNames(names);
  h.negative = boilerplate != 0 ||
               AnyWithin(names, {"hidden", "banner", "combx", "com-", "contact", "foot", "masthead", "media", "meta",
                                 "promo", "scroll", "sidebar", "skyscraper", "shopping", "tags", "tool", "widget",
                                 "signup", "recommend", "popular", "trending", "advert", "caption"}) ||
               AnyWord(names, {"nav", "menu", "hid", "credit", "date", "dateline", "timestamp", "teaser"});
  // The byline bit is masked out, so a table match of that kind alone makes a name negative but
  // not unlikely. With Comments and Byline both found, 1 | 16 = 17, the mask leaves 1 and the name
  // is unlikely.
  h.unlikely = (boilerplate & ~Bit(Boilerplate::Byline)) != 0 ||
               AnyWithin(names, {"banner", "breadcrumb", "combx", "community", "cover-wrap", "disqus", "extra",
                                 "footer", "header", "legends", "menu", "remark", "replies", "rss", "sidebar",
                                 "skyscraper", "supplemental", "ad-break", "agegate", "pagination", "pager", "popup",
                                 "yom-remote"}) ||
               AnyWord(names, {"nav"});
  h.maybe = AnyWithin(names, {"and", "article", "body", "column", "content", "main", "shadow", "mathjax", "story"});
  h.byline = (boilerplate & Bit(Boilerplate::Byline)) != 0 ||
             AnyWithin(names, {"dateline", "writtenby", "p-author", "timestamp", "published",
                               "pubdate", "posted-on", "post-date", "entry-date", "article-date", "meta-date"}) ||
             AnyWord(names, {"date", "time", "credit", "credits"});
  h.caption = AnyWithin(names, {"caption", "figcaption", "photo-credit", "image-credit"});
  return h;
}

}  // namespace nd::feeds::extraction
