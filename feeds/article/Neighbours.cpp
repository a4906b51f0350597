// A story's first and last paragraphs where the page sets them apart from the box that holds the
// rest: a lead (a standfirst, a teaser) just before that box, and a last paragraph after an
// advertisement or a box of links just after it, beside the box or one level up.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/article/Extractor.h"

namespace nd::feeds::extraction {

namespace {

// Whether a text has a sentence's end in it, in any of the scripts the counting knows.
bool EndsASentence(std::string_view text) {
  for (std::string_view end : {". ", "! ", "? ", ".\n", "\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F", "\xD8\x9F",
                               "\xE0\xA5\xA4"}) {
    if (text.find(end) != std::string_view::npos) return true;
  }
  while (!text.empty() && (IsAsciiSpace(text.back()) || text.back() == '"' || text.back() == ')' || text.back() == '\'')) {
    text.remove_suffix(1);
  }
  return !text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?');
}

}  // namespace

// One paragraph: a <p>, a box of inline text, or a box around one of those and nothing else.
bool Extractor::OneParagraph(const Info& e) const {
  if (e.name == "p" || !e.blockChild) return true;
  const xmlNode* only = nullptr;
  for (const xmlNode* c = e.node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (only) return false;
    only = c;
  }
  const int k = IndexOf(only);
  if (k < 0) return false;
  const Info& c = elements_[static_cast<std::size_t>(k)];
  return c.name == "p" || !c.blockChild;
}

// A paragraph, or a box of a few, written as prose: not a line of links, a byline, a date or a
// caption, no list, form or heading.
bool Extractor::Prose(const Info& e, const Pass& pass) const {
  if (e.dropped || e.reply || !In(e.name, {"p", "div", "section", "blockquote"})) return false;
  if (pass.weighClasses && (e.hints.negative || e.hints.byline || e.hints.caption || e.hints.unlikely)) return false;
  if (e.chars < 60 || LinkDensity(e) >= 0.2 || e.listItems > 0 || e.inputs > 0 || e.headings > 0 || e.paragraphs > 3) {
    return false;
  }
  return EndsASentence(NodeText(e.node, 1200));
}

// What stands between a story and its last paragraph: an advertisement, a box of links, a picture,
// or nothing to read.
bool Extractor::Aside(const Info& e, const Pass& pass) const {
  if (e.dropped || e.hidden || e.chars == 0) return true;
  if (e.reply || Heading(e.name)) return false;
  if (pass.weighClasses && (e.hints.negative || e.hints.unlikely)) return true;
  return LinkDensity(e) >= 0.5 || ((e.images > 0 || e.embeds > 0) && e.chars < 100);
}

// A box beside the story's of the same kind that holds text, not links: the next section of one
// body (a landing page's, a long story's), where the scoring does not reach it (a list, say).
bool Extractor::LikeBox(const Info& e, const Info& top, const Pass& pass) const {
  const std::string_view kind = Attribute(top.node, "class");
  if (kind.empty() || e.dropped || e.reply || e.name != top.name || Attribute(e.node, "class") != kind) return false;
  if (pass.weighClasses && (e.hints.negative || e.hints.unlikely)) return false;
  return e.chars >= 200 && LinkDensity(e) < 0.25;
}

// The lead in a box before the story's (a header with the headline and the standfirst): the text at
// that box's end, where it is prose. Each step goes one level down the box, a few at most.
int Extractor::LeadInside(int box, const Pass& pass) const {
  const Info& b = elements_[static_cast<std::size_t>(box)];
  if (b.chars > 1500 || b.reply || LinkDensity(b) >= 0.5 || (pass.weighClasses && (b.hints.negative || b.hints.unlikely))) {
    return -1;
  }
  for (int at = box, level = 0; level < 8; ++level) {
    int lastText = -1;
    for (const xmlNode* c = elements_[static_cast<std::size_t>(at)].node->children; c; c = c->next) {
      const int k = IndexOf(c);
      if (k >= 0 && !elements_[static_cast<std::size_t>(k)].dropped && elements_[static_cast<std::size_t>(k)].chars > 0) lastText = k;
    }
    if (lastText < 0) return -1;
    const Info& e = elements_[static_cast<std::size_t>(lastText)];
    if (Prose(e, pass)) return lastText;
    if (Heading(e.name) || e.reply || Inline(e.name)) return -1;
    at = lastText;
  }
  return -1;
}

// The page's description of itself (its meta description): where the page repeats it beside the
// story, that text is the story's lead. A site's trailing ellipsis is left off.
void Extractor::AddDescription(std::string_view text) {
  for (std::string_view end : {"\xE2\x80\xA6", "..."}) {
    while (text.ends_with(end)) text.remove_suffix(end.size());
  }
  std::string key = Key(text);
  if (key.size() < 40 || key.size() > 4000 || descriptionKeys_.size() >= 3) return;
  if (std::find(descriptionKeys_.begin(), descriptionKeys_.end(), key) != descriptionKeys_.end()) return;
  descriptionChars_ = std::max(descriptionChars_, CountText(text).chars);
  descriptionKeys_.push_back(std::move(key));
}

// Whether an element's text is the page's description: it holds the description and not much
// more, or the description holds it and it is most of the description.
bool Extractor::Describes(const Info& e) const {
  if (descriptionKeys_.empty() || e.chars < 30 || e.chars > 4 * descriptionChars_ + 100 || LinkDensity(e) >= 0.5) return false;
  const std::string key = Key(NodeText(e.node, 16 * descriptionChars_ + 400));
  return std::any_of(descriptionKeys_.begin(), descriptionKeys_.end(), [&](const std::string& d) {
    if (key.size() >= d.size()) return key.size() <= 4 * d.size() && Contains(key, d);
    return key.size() * 5 >= d.size() * 3 && Contains(d, key);
  });
}

// The lead between the heading nearest before the story (its headline, as a rule) and its first
// box `first`: the text that repeats the page's description, or else the prose nearest the story.
// Only what the page marks as its article or main content holds a lead (the site's banners and
// menus are outside), and nothing in a heading, a list, a link, a form, a figure or a box its names
// call a byline or a caption is one.
int Extractor::LeadAfterHeadline(int first, const Pass& pass) const {
  int ancestor = elements_[static_cast<std::size_t>(first)].parent;
  // The outermost article or main content around the story: what is read shares a box with the
  // story that is inside it.
  int frameDepth = -1;
  for (int a = ancestor; a >= 0; a = elements_[static_cast<std::size_t>(a)].parent) {
    if (In(elements_[static_cast<std::size_t>(a)].name, {"article", "main"})) frameDepth = elements_[static_cast<std::size_t>(a)].depth;
  }
  if (frameDepth < 0) return -1;
  // Inside something that is no lead. The page's own description may sit in a box whose names say
  // header or teaser.
  auto apart = [&](int at, bool describing) {
    for (int a = at; a >= 0 && a != ancestor; a = elements_[static_cast<std::size_t>(a)].parent) {
      const Info& x = elements_[static_cast<std::size_t>(a)];
      if (x.reply || Heading(x.name) || In(x.name, {"li", "a", "form", "figure", "figcaption", "aside", "nav", "footer", "button"})) {
        return true;
      }
      if (pass.weighClasses && (x.hints.byline || x.hints.caption)) return true;
      if (pass.weighClasses && !describing && (x.hints.negative || x.hints.unlikely)) return true;
    }
    // A paragraph the page put in a heading: the HTML parser ends the heading where it begins.
    const xmlNode* before = elements_[static_cast<std::size_t>(at)].node->prev;
    while (before && before->type != XML_ELEMENT_NODE) before = before->prev;
    const int b = IndexOf(before);
    return b >= 0 && Heading(elements_[static_cast<std::size_t>(b)].name) && elements_[static_cast<std::size_t>(b)].chars == 0;
  };
  int described = -1, prose = -1;
  // Each candidate's text is read: a few hundred at most, however the page nests its boxes.
  int reads = 0;
  constexpr int kMostReads = 256;
  for (int k = first - 1; k > body_ && k >= 0 && reads < kMostReads; --k) {
    if (k == ancestor) {
      ancestor = elements_[static_cast<std::size_t>(k)].parent;
      if (ancestor < 0 || elements_[static_cast<std::size_t>(ancestor)].depth < frameDepth) return -1;
      continue;
    }
    const Info& e = elements_[static_cast<std::size_t>(k)];
    if (e.dropped || e.chars == 0) continue;
    if (Heading(e.name)) return described >= 0 ? described : prose;
    ++reads;
    if (Describes(e) && !apart(k, true)) {
      // The outermost box that is still the description and little else.
      if (described < 0) {
        described = k;
      } else if (elements_[static_cast<std::size_t>(described)].chars * 5 >= e.chars * 4) {
        int a = described;
        while (a > k) a = elements_[static_cast<std::size_t>(a)].parent;
        if (a == k) described = k;
      }
    } else if (prose < 0 && described < 0 && Prose(e, pass) && !apart(k, false)) {
      prose = k;
    }
  }
  return -1;
}

// `roots` are the story's boxes, children of one parent in the page's order, `top` one of them.
void Extractor::AddNeighbours(int top, std::vector<int>& roots, const Pass& pass) const {
  if (roots.empty()) return;
  const int parent = elements_[static_cast<std::size_t>(top)].parent;
  const bool framed = parent >= 0 && parent != body_ && elements_[static_cast<std::size_t>(parent)].parent != body_;
  // The lead: the nearest text before the story, beside it or, where the story opens its box, before
  // that box (never at the page's own level, where the site's banners are).
  auto lead = [&](const xmlNode* from) -> int {
    for (const xmlNode* c = from->prev; c; c = c->prev) {
      const int k = IndexOf(c);
      if (k < 0) continue;
      const Info& e = elements_[static_cast<std::size_t>(k)];
      if (e.dropped || e.chars == 0 || std::binary_search(roots.begin(), roots.end(), k)) continue;
      if (Prose(e, pass)) return k;
      const int inside = LeadInside(k, pass);
      return inside >= 0 ? inside : -2;  // -2: text, but no lead
    }
    return -1;
  };
  int before = lead(elements_[static_cast<std::size_t>(top)].node);
  if (before == -1 && framed) before = lead(elements_[static_cast<std::size_t>(parent)].node);
  if (before < 0) before = LeadAfterHeadline(roots.front(), pass);
  // The last paragraph: prose after what stands between, up to the next heading or other text.
  std::vector<int> after;
  auto last = [&](const xmlNode* from) -> bool {
    bool between = false;
    for (const xmlNode* c = from->next; c; c = c->next) {
      const int k = IndexOf(c);
      if (k < 0) continue;
      const Info& e = elements_[static_cast<std::size_t>(k)];
      if (Aside(e, pass)) {
        between = between || e.chars > 0 || e.images > 0 || e.embeds > 0 || e.dropped;
        continue;
      }
      if (!between || !OneParagraph(e) || !Prose(e, pass)) return true;
      after.push_back(k);
    }
    return false;
  };
  const bool ended = last(elements_[static_cast<std::size_t>(roots.back())].node);
  if (!ended && after.empty() && framed) last(elements_[static_cast<std::size_t>(parent)].node);
  // In the page's order: a lead beside the story may come after a box already kept before it, and
  // one inside a box comes before that box's next sibling.
  if (before >= 0) {
    auto at = roots.begin();
    while (at != roots.end() && *at < before) ++at;
    roots.insert(at, before);
  }
  roots.insert(roots.end(), after.begin(), after.end());
}

}  // namespace nd::feeds::extraction
