// Boxes inside the article that a label names as no part of the story: a heading or a short block
// whose own text is "Kommentare", "À lire aussi", "Compartir" or the like (BoilerplateWords.h).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "feeds/article/BoilerplateWords.h"
#include "feeds/article/Extractor.h"

namespace nd::feeds::extraction {

namespace {

// The most text outside links (characters that are not blanks) a label that names a topic too
// has: a few words.
constexpr std::size_t kLabelChars = 60;
// What a label may have besides the table's words: a count, a colon.
constexpr std::size_t kLabelExtra = 8;
// The most nodes read for a label's text: a box of links may be long, its label is not.
constexpr std::size_t kLabelNodes = 300;
// Text after a box that still leaves the box at the article's end (a source, a copyright line).
constexpr std::size_t kTrailing = 100;
// The most text (characters that are not blanks) of a line of names or a credit.
constexpr std::size_t kCreditChars = 80;
// The most wrappers around a label alone that are taken for the label.
constexpr int kWrappers = 8;
// The most elements a box has after its label.
constexpr std::size_t kFollowers = 50;
// A paragraph of this much text of its own after a label is the story going on.
constexpr std::size_t kStoryLike = 80;

std::size_t OutsideLinks(const Info& e) { return e.chars - std::min(e.chars, e.linkChars); }

}  // namespace

// Two ways a label marks a box. A block whose only text outside links is a label is the box itself
// (a row of share buttons, a cookie notice's heading), wherever it is. A label that heads more
// (comments, a list of other stories, teasers with text) marks itself and what follows it in its
// container, but only at the article's end and only when no paragraph of the story follows it: a
// heading that says "Comments" in the middle of a story is the story's. Links to other stories go
// only as a list: one story pointed to ("Read also: ...") stays where the story puts it. Neither
// box is ever more than half the article. The labels are looked at from the last, so that a box is
// at the end when what follows it is cut already.
void Extractor::CutLabelledBoxes(const std::vector<int>& roots) {
  std::size_t total = 0, totalChars = 0;
  for (int r : roots) {
    total += OutsideLinks(elements_[static_cast<std::size_t>(r)]);
    totalChars += elements_[static_cast<std::size_t>(r)].chars;
  }
  if (total == 0) return;
  // For each element under the roots: the text outside links after it in the article, and one
  // past the last element under it; and the elements short enough to be labels or credits, in
  // page order.
  std::vector<std::size_t> after(elements_.size(), 0);
  std::vector<int> end(elements_.size(), 0);
  std::vector<int> labels;
  std::vector<int> credits;  // short lines that may say who wrote the story
  std::vector<bool> isRoot(elements_.size(), false);
  for (int r : roots) isRoot[static_cast<std::size_t>(r)] = true;
  std::vector<std::pair<int, bool>> stack;  // an element, and whether all under it was visited
  std::size_t rest = total;
  for (int r : roots) {
    rest -= OutsideLinks(elements_[static_cast<std::size_t>(r)]);
    after[static_cast<std::size_t>(r)] = rest;
  }
  for (auto r = roots.rbegin(); r != roots.rend(); ++r) stack.emplace_back(*r, false);
  int last = -1;
  int firstStory = -1;  // the story's first paragraph
  while (!stack.empty()) {
    const auto [k, closing] = stack.back();
    stack.pop_back();
    const Info& e = elements_[static_cast<std::size_t>(k)];
    if (closing) {
      end[static_cast<std::size_t>(k)] = last + 1;
      continue;
    }
    last = k;
    if (firstStory < 0 && (In(e.name, {"p", "pre", "blockquote"}) || (!e.blockChild && !Inline(e.name))) &&
        OutsideLinks(e) >= kStoryLike) {
      firstStory = k;
    }
    // A label of the table, with a count or a colon; or one with its topic above more links. A
    // link is a label only where it stands alone ("Read more", "12 comments"), and other inline
    // text only where it heads blocks (a <span> above a box's items), not inside a paragraph.
    const std::size_t own = OutsideLinks(e);
    const bool labelSized = own > 0 && (own <= LongestLabel() + kLabelExtra || (own <= kLabelChars && e.linkChars >= own));
    const bool creditSized = e.chars > 0 && e.chars <= kCreditChars;
    if (!isRoot[static_cast<std::size_t>(k)] && (labelSized || creditSized)) {
      const Info* parent = e.parent >= 0 ? &elements_[static_cast<std::size_t>(e.parent)] : nullptr;
      const bool inl = Inline(e.name);
      if (e.name == "a" ? e.chars <= kLabelChars && parent && OutsideLinks(*parent) == 0
                        : labelSized && !(inl && (!parent || !parent->blockChild))) {
        labels.push_back(k);
      }
      if (creditSized && !inl && !Heading(e.name) && !In(e.name, {"li", "dt", "dd", "td", "th"})) credits.push_back(k);
    }
    stack.emplace_back(k, true);
    std::size_t following = after[static_cast<std::size_t>(k)];
    const xmlNode* lastChild = nullptr;
    for (const xmlNode* c = e.node->children; c; c = c->next) lastChild = c;
    for (const xmlNode* c = lastChild; c; c = c->prev) {
      const int i = IndexOf(c);
      if (i < 0 || elements_[static_cast<std::size_t>(i)].dropped) continue;
      after[static_cast<std::size_t>(i)] = following;
      following += OutsideLinks(elements_[static_cast<std::size_t>(i)]);
      stack.emplace_back(i, false);
    }
  }
  // Whether an element is, or holds, a paragraph of the story: a box after a label that holds one
  // (an advertisement's label above the rest of the story, each in a box of its own) is the story
  // going on.
  std::vector<bool> holdsStory(elements_.size(), false);
  for (std::size_t k = elements_.size(); k-- > 0;) {
    const Info& e = elements_[k];
    if (e.dropped) continue;
    if ((In(e.name, {"p", "pre", "blockquote"}) || (!e.blockChild && !Inline(e.name))) && OutsideLinks(e) >= kStoryLike) {
      holdsStory[k] = true;
    }
    if (holdsStory[k] && e.parent >= 0) holdsStory[static_cast<std::size_t>(e.parent)] = true;
  }
  // The text of an element (outside links unless `withLinks`), or nothing when it takes too many
  // nodes to read.
  auto textOf = [&](const xmlNode* n, bool withLinks) -> std::optional<std::string> {
    std::string out;
    std::vector<const xmlNode*> nodes{n};
    for (std::size_t read = 0; !nodes.empty(); ++read) {
      if (read > kLabelNodes) return std::nullopt;
      const xmlNode* at = nodes.back();
      nodes.pop_back();
      if (at->type == XML_TEXT_NODE || at->type == XML_CDATA_SECTION_NODE) {
        if (at->content) out.append(" ").append(reinterpret_cast<const char*>(at->content));
        continue;
      }
      const int i = IndexOf(at);
      if (i < 0 || elements_[static_cast<std::size_t>(i)].dropped || (!withLinks && at != n && NameOf(at) == "a")) continue;
      const xmlNode* lastChild = nullptr;
      for (const xmlNode* c = at->children; c; c = c->next) lastChild = c;
      for (const xmlNode* c = lastChild; c; c = c->prev) nodes.push_back(c);
    }
    return out;
  };
  // Links under some elements, up to two (two when it takes too many nodes to tell).
  auto links = [&](const std::vector<int>& under) {
    int found = 0;
    std::vector<const xmlNode*> nodes;
    for (auto u = under.rbegin(); u != under.rend(); ++u) nodes.push_back(elements_[static_cast<std::size_t>(*u)].node);
    for (std::size_t read = 0; !nodes.empty() && found < 2; ++read) {
      if (read > kLabelNodes) return 2;
      const xmlNode* at = nodes.back();
      nodes.pop_back();
      const int i = IndexOf(at);
      if (i < 0 || elements_[static_cast<std::size_t>(i)].dropped) continue;
      if (NameOf(at) == "a") {
        ++found;
        continue;
      }
      for (const xmlNode* c = at->children; c; c = c->next) nodes.push_back(c);
    }
    return found;
  };
  // The boxes cut so far, the latest first in the page's order, with the text outside links each
  // took (`sums`: taken by it and every box after it).
  std::vector<int> starts;
  std::vector<std::size_t> sums;
  auto cutAfter = [&](int position) -> std::size_t {
    const auto firstBefore = std::partition_point(starts.begin(), starts.end(), [&](int s) { return s >= position; });
    return firstBefore == starts.begin() ? 0 : sums[static_cast<std::size_t>(firstBefore - starts.begin()) - 1];
  };
  auto record = [&](int start, int stop, std::size_t chars) {
    while (!starts.empty() && starts.back() < stop) {  // boxes inside this one
      starts.pop_back();
      sums.pop_back();
    }
    starts.push_back(start);
    sums.push_back((sums.empty() ? 0 : sums.back()) + chars);
  };
  for (auto l = labels.rbegin(); l != labels.rend(); ++l) {
    const int k = *l;
    if (!starts.empty() && starts.back() <= k) continue;  // inside a box cut already
    Info& label = elements_[static_cast<std::size_t>(k)];
    const std::optional<std::string> text = textOf(label.node, false);
    const std::optional<Boilerplate> kind = text ? LabelOf(*text) : std::nullopt;
    if (!kind) {
      // A list of other stories under a label that names their topic too; not a sentence of the
      // story that links two names ("Zum Thema äußerten sich A und B.").
      const std::size_t ends = text ? text->find_last_not_of(" \t\n\r") : std::string::npos;
      if (ends != std::string::npos && label.linkChars >= OutsideLinks(label) && label.chars * 2 <= totalChars &&
          !In(std::string_view(*text).substr(ends, 1), {".", "!", "?"}) && RelatedLead(*text) && links({k}) > 1) {
        label.cut = true;
        record(k, end[static_cast<std::size_t>(k)], OutsideLinks(label));
      }
      continue;
    }
    // A wrapper of the label alone is the label.
    int head = k;
    for (int level = 0; level < kWrappers; ++level) {
      const Info& h = elements_[static_cast<std::size_t>(head)];
      if (h.parent < 0 || isRoot[static_cast<std::size_t>(head)] || isRoot[static_cast<std::size_t>(h.parent)]) break;
      const Info& p = elements_[static_cast<std::size_t>(h.parent)];
      if (OutsideLinks(p) != OutsideLinks(h) || p.chars != h.chars) break;
      int children = 0;
      std::size_t read = 0;
      for (const xmlNode* c = p.node->children; c && children < 2; c = c->next) {
        const int i = IndexOf(c);
        children += i >= 0 && !elements_[static_cast<std::size_t>(i)].dropped ? 1 : 0;
        if (++read > kFollowers) children = 2;
      }
      if (children != 1) break;
      head = h.parent;
    }
    std::vector<int> box{head};
    std::size_t boxText = OutsideLinks(elements_[static_cast<std::size_t>(head)]);
    bool storyFollows = false;
    bool tooLong = false;
    std::size_t read = 0;
    for (const xmlNode* c = elements_[static_cast<std::size_t>(head)].node->next; c && !storyFollows; c = c->next) {
      if (++read > 4 * kFollowers) {
        tooLong = true;
        break;
      }
      const int i = IndexOf(c);
      if (i < 0 || elements_[static_cast<std::size_t>(i)].dropped) continue;
      if (box.size() > kFollowers) {
        tooLong = true;
        break;
      }
      const Info& f = elements_[static_cast<std::size_t>(i)];
      storyFollows = holdsStory[static_cast<std::size_t>(i)];
      box.push_back(i);
      boxText += OutsideLinks(f);
    }
    const int tail = box.back();
    const bool atEnd = after[static_cast<std::size_t>(tail)] <= kTrailing + cutAfter(end[static_cast<std::size_t>(tail)]);
    if (!storyFollows && !tooLong && atEnd && boxText * 2 <= total &&
        (*kind != Boilerplate::Related || links(box) > 1)) {
      for (int i : box) elements_[static_cast<std::size_t>(i)].cut = true;
      record(head, end[static_cast<std::size_t>(tail)], boxText);
    } else if ((label.linkChars > 0 || !Heading(label.name)) && label.chars * 2 <= totalChars &&
               (*kind != Boilerplate::Related || links({k}) > 1)) {
      label.cut = true;
      record(k, end[static_cast<std::size_t>(k)], OutsideLinks(label));
    }
  }
  // Who wrote the story and took its pictures: a short line of names above the story's first
  // paragraph, or a credit ("Foto: ...") anywhere but in a list or a table of facts.
  for (int k : credits) {
    Info& e = elements_[static_cast<std::size_t>(k)];
    if (e.cut) continue;
    // The first word first, from the first text under the element: most short lines are no credit.
    const xmlNode* at = e.node;
    for (int level = 0; at && at->type == XML_ELEMENT_NODE && level < kWrappers; ++level) {
      const xmlNode* c = at->children;
      while (c && c->type == XML_TEXT_NODE && (!c->content || std::string_view(reinterpret_cast<const char*>(c->content))
                                                                      .find_first_not_of(" \t\n\r") == std::string_view::npos)) {
        c = c->next;
      }
      at = c;
    }
    if (!at || at->type != XML_TEXT_NODE || !at->content || !CreditWord(reinterpret_cast<const char*>(at->content))) continue;
    const std::optional<std::string> text = textOf(e.node, true);
    if (text && CreditLine(*text, firstStory >= 0 && k < firstStory)) e.cut = true;
  }
}

}  // namespace nd::feeds::extraction
