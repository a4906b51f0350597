#include "feeds/article/ArticleExtract.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>

#include "feeds/read/FeedParser.h"
#include "feeds/article/Extractor.h"
#include "feeds/article/PageAttributes.h"
#include "feeds/article/PageKinds.h"
#include "feeds/article/PageWalls.h"
#include "feeds/text/Utf8.h"
#include "shared/AsciiCase.h"

namespace nd::feeds {

namespace extraction {

namespace {

// How much of a heading's text is compared with the page's title; a title whose letters and digits
// are more than twice as many is no heading's.
constexpr std::size_t kMaxHeadingText = 2000;
constexpr std::size_t kMaxTitleKey = 2 * kMaxHeadingText;

}  // namespace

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
      if (property == "og:description" || Attribute(n, "name") == "description" || Attribute(n, "name") == "twitter:description") {
        AddDescription(DecodeCharacterReferences(Attribute(n, "content")));
      }
    }
    if (e.name == "title" && pageTitle_.empty()) pageTitle_ = NodeText(n, 1000);
    if (e.name == "body" && body_ < 0) body_ = static_cast<int>(elements_.size());
    n->_private = reinterpret_cast<void*>(static_cast<std::intptr_t>(elements_.size() + 1));
    const int self = static_cast<int>(elements_.size());
    // A <time> dates the box it stands in (and the box around the inline element it stands in).
    for (int up = parent, level = 0; e.name == "time" && up >= 0 && level < 3; up = elements_[static_cast<std::size_t>(up)].parent, ++level) {
      Info& box = elements_[static_cast<std::size_t>(up)];
      box.dated = true;
      if (!Inline(box.name)) break;
    }
    elements_.push_back(e);
    xmlNode* last = nullptr;
    for (xmlNode* c = n->children; c; c = c->next) last = c;
    for (xmlNode* c = last; c; c = c->prev) {
      if (c->type == XML_ELEMENT_NODE) stack.emplace_back(c, self);
    }
  }
  MarkReplies(elements_);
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

bool Extractor::IsTitle(const Info& heading) const {
  if (titleKeys_.empty() || heading.chars > 400) return false;
  const std::string key = Key(std::string_view(NodeText(heading.node, kMaxHeadingText)).substr(0, kMaxHeadingText));
  if (key.size() < 8) return false;
  // The size first: a title much longer than the heading is never compared with it.
  return std::any_of(titleKeys_.begin(), titleKeys_.end(), [&](const std::string& t) {
    return key.size() * 2 >= t.size() && Contains(t, key);
  });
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

Article Extractor::Run() {
  Article article;
  article.title = !structuredTitle_.empty() ? structuredTitle_ : !metaTitle_.empty() ? metaTitle_ : HtmlToLine(pageTitle_);
  std::vector<Paragraph> best;
  std::size_t bestChars = 0;
  bool marked = false;  // the best is what the page marks as its story's body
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
      marked = std::any_of(roots.begin(), roots.end(), [&](int r) { return MarkedBody(elements_[static_cast<std::size_t>(r)]); });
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
      marked = true;
    }
  }
  // Less than a couple of sentences is a page without an article (an index, a login, an error),
  // unless the page marks it as its story's body (a short opening post).
  constexpr std::size_t kLeast = 140;
  // Where no pass found a story, the box that holds most of the page's paragraphs is one, less its
  // blocks of links; the boxes in it that hold a good part of its paragraphs are the story's, what
  // else they hold. Each pass in turn, the first that finds one.
  for (const Pass& pass : passes) {
    if (bestChars >= kLeast || (marked && bestChars > 0) || elements_.empty()) break;
    Measure(pass);
    Choose(pass);
    const int holder = Holder();
    if (holder < 0) continue;
    Clean({holder}, pass, elements_[static_cast<std::size_t>(holder)].storyChars / 4);
    CutLinkBlocks(holder);
    std::size_t htmlChars = 0, linkChars = 0;
    std::vector<Paragraph> text = Tidy(HtmlToParagraphs(Html({holder}, htmlChars, linkChars)));
    if (linkChars * 2 > htmlChars) continue;
    if (const std::size_t chars = Chars(text); chars >= kLeast && chars > bestChars) {
      best = std::move(text);
      bestChars = chars;
    }
  }
  if (bestChars >= kLeast || (marked && bestChars > 0)) article.paragraphs = std::move(best);
  return article;
}

}  // namespace extraction

Article ExtractArticle(std::string_view html, const std::string& baseUrl) {
  if (html.size() > kMaxPageBytes) return {};
  InitFeedParsing();
  const std::optional<std::string> bounded = extraction::BoundAttributes(html);
  if (bounded) html = *bounded;
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                      HTML_PARSE_COMPACT | HTML_PARSE_IGNORE_ENC;
  std::unique_ptr<xmlDoc, extraction::DocFree> doc(htmlReadMemory(html.data(), static_cast<int>(html.size()),
                                                      baseUrl.empty() ? nullptr : baseUrl.c_str(), "UTF-8", options));
  if (!doc) return {};
  extraction::Extractor extractor(doc.get());
  Article article = extractor.Run();
  // A page that gives its text to browsers without scripts only gives it so.
  if (article.paragraphs.empty() && extractor.KeepNoscript()) article = extractor.Run();
  // A consent, subscription or JavaScript wall's message is no article.
  if (const std::string_view wall = WallOf(article.paragraphs); !wall.empty()) {
    article.paragraphs.clear();
    article.wall = wall;
  }
  return article;
}

std::size_t WordCount(const std::vector<Paragraph>& text) {
  std::size_t words = 0;
  for (const auto& p : text) words += extraction::CountText(p.text).words;
  return words;
}

}  // namespace nd::feeds
