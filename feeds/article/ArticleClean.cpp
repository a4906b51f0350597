// The cleaning of the chosen boxes: what inside them is not the story (replies, bylines, captions,
// the page's own headline, boxes that look like menus, forms or galleries) is marked, not removed.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "feeds/article/Extractor.h"

namespace nd::feeds::extraction {

namespace {

// The most text (weighed as TextCount does) of a box with a date that is only a byline or a dateline.
constexpr std::size_t kDatelineChars = 100;

}  // namespace

// A box of one paragraph that is a sentence with links in it ("It also <a>plans the alliance's
// exercises</a>, some of them at sea."), not a line of links: most of its text outside them, a
// sentence's end, and a box of its kind next to it (a story that puts each paragraph in a box of
// its own).
bool Extractor::SentenceWithLinks(const Info& box) const {
  // The outermost box around this one alone, and its neighbours.
  const Info* outer = &box;
  auto sibling = [](const xmlNode* n, bool forward) {
    do n = forward ? n->next : n->prev;
    while (n && n->type != XML_ELEMENT_NODE);
    return n;
  };
  for (int level = 0; level < 4 && outer->parent >= 0; ++level) {
    if (sibling(outer->node, false) || sibling(outer->node, true)) break;
    outer = &elements_[static_cast<std::size_t>(outer->parent)];
  }
  const std::string_view kind = Attribute(outer->node, "class");
  auto like = [&](const xmlNode* n) { return n && NameOf(n) == outer->name && Attribute(n, "class") == kind; };
  if (kind.empty() || (!like(sibling(outer->node, false)) && !like(sibling(outer->node, true)))) return false;
  const Info* e = &box;
  for (int level = 0; e->name != "p" && level < 4; ++level) {
    const xmlNode* only = nullptr;
    for (const xmlNode* c = e->node->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (only) return false;
      only = c;
    }
    const int k = IndexOf(only);
    if (k < 0) return false;
    e = &elements_[static_cast<std::size_t>(k)];
  }
  if (e->name != "p" || e->chars < 60 || e->blockChild || (e->chars - e->linkChars) * 2 < e->chars) return false;
  return HoldsASentenceEnd(NodeText(e->node, 1200));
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
  if (weight < 25 && density > 0.2 && e.chars < 2000 && !SentenceWithLinks(e)) return true;
  if (weight >= 25 && density > 0.5) return true;
  if ((e.embeds == 1 && e.chars < 75) || e.embeds > 1) return true;
  return false;
}

// Marks what inside the article is not the story.
void Extractor::Clean(const std::vector<int>& roots, const Pass& pass, std::size_t kept) {
  CutLabelledBoxes(roots);
  std::vector<std::pair<int, bool>> stack;  // an element, and whether it is one of the roots
  // Readers' replies inside a post or a story are not the article.
  const bool replies = std::all_of(roots.begin(), roots.end(), [&](int r) { return elements_[static_cast<std::size_t>(r)].reply; });
  for (auto r = roots.rbegin(); r != roots.rend(); ++r) stack.emplace_back(*r, true);
  while (!stack.empty()) {
    const auto [k, isRoot] = stack.back();
    stack.pop_back();
    Info& e = elements_[static_cast<std::size_t>(k)];
    if (e.dropped || e.cut) continue;
    bool cut = false;
    if (!isRoot) {
      if (e.reply && !replies) {
        cut = true;
      } else if (Heading(e.name)) {
        cut = e.name == "h1" || (pass.weighClasses && ClassWeight(e, pass) < 0) || IsTitle(e);
      } else if (e.hints.byline && e.chars < 200 && !e.hints.positive) {
        cut = true;
      } else if (e.dated && e.chars < kDatelineChars && e.paragraphs == 0 && !Inline(e.name) && e.name != "p" &&
                 !e.hints.positive) {
        cut = true;  // a short line with a date and little else: who wrote it and when
      } else if (e.hints.caption && e.chars < 400) {
        cut = true;
      } else if (e.name == "header" && (e.chars < 400 || LinkDensity(e) > 0.3)) {
        cut = true;
      } else if (e.name == "figure" && e.paragraphs == 0) {
        cut = true;  // an image, a video or an embed with its caption
      } else if (pass.cleanConditionally &&
                 In(e.name, {"form", "fieldset", "table", "ul", "ol", "div", "section", "figure", "dl", "header"})) {
        cut = CutConditionally(e, pass) && (e.storyChars < kept || ClassWeight(e, pass) < 0);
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

}  // namespace nd::feeds::extraction
