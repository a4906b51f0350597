// The scoring: every element's text counted bottom up, and the container that holds the story chosen.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/article/Extractor.h"

namespace nd::feeds::extraction {

// Counts every element's text bottom up, leaving out what this pass drops.
void Extractor::Measure(const Pass& pass) {
  for (Info& e : elements_) {
    e.chars = e.linkChars = e.commas = e.ownChars = e.ownCommas = e.paragraphChars = e.ownLinkChars = e.storyChars = 0;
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
    if (ParagraphLike(e.name) && e.ownChars - e.ownLinkChars >= 25) e.storyChars += e.ownChars - e.ownLinkChars;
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
    if (e.name != "a") p.storyChars += e.storyChars;  // text in a link is no paragraph's
    if (Inline(e.name)) {
      p.ownChars += e.ownChars;
      p.ownCommas += e.ownCommas;
      p.ownLinkChars += e.name == "a" ? e.ownChars : e.ownLinkChars;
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
  double bestPost = 0, bestReply = 0;
  for (int c : candidates) {
    Info& e = elements_[static_cast<std::size_t>(c)];
    e.score *= 1.0 - LinkDensity(e);
    (e.reply ? bestReply : bestPost) = std::max(e.reply ? bestReply : bestPost, e.score);
  }
  // Readers' replies are not the article while the page holds a post or a story of its own, even
  // one shorter than they are (but not a mere box beside a story its names take for a reply).
  const bool post = bestPost > 0 && bestPost >= bestReply / 3;
  for (int c : candidates) {
    if (post && elements_[static_cast<std::size_t>(c)].reply) continue;
    best.push_back(c);
    std::sort(best.begin(), best.end(), [&](int a, int b) {
      return elements_[static_cast<std::size_t>(a)].score > elements_[static_cast<std::size_t>(b)].score;
    });
    if (best.size() > 5) best.pop_back();
  }
  if (best.empty() || elements_[static_cast<std::size_t>(best[0])].name == "body") {
    return body_ >= 0 ? std::vector<int>{body_} : std::vector<int>{};
  }
  std::vector<std::pair<int, int>> cards;  // the lists of cards found, and where each ends
  int top = AwayFromCards(best[0], candidates, cards);
  const double topScore = elements_[static_cast<std::size_t>(top)].score;
  auto ancestors = [&](int n) {
    std::vector<int> out;
    for (int a = elements_[static_cast<std::size_t>(n)].parent; a >= 0; a = elements_[static_cast<std::size_t>(a)].parent) out.push_back(a);
    return out;
  };
  // A story cut into several containers of like score (one per paragraph group, say): their common
  // ancestor is the article when at least three of them share it. The top's own ancestors, which
  // its paragraphs score too, are no other containers, nor are the cards of a list (reviews,
  // other products) the top was taken away from.
  std::vector<std::vector<int>> others;
  const std::vector<int> above = ancestors(top);
  for (std::size_t i = 1; i < best.size(); ++i) {
    if (std::find(above.begin(), above.end(), best[i]) != above.end()) continue;
    if (std::any_of(cards.begin(), cards.end(), [&](const auto& l) { return best[i] >= l.first && best[i] < l.second; })) continue;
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
  // A parent that scores better than the chosen block holds more of the story, unless the page
  // marks the block as the story's body.
  double last = t->score;
  for (int a = MarkedBody(*t) ? -1 : t->parent; a >= 0 && a != body_; a = elements_[static_cast<std::size_t>(a)].parent) {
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
  top = AwayFromCards(top, candidates, cards);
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
    if (e.dropped || (e.reply && !t->reply)) continue;
    const double bonus = !topClass.empty() && Attribute(e.node, "class") == topClass ? t->score * 0.2 : 0;
    if ((e.scored && e.score + bonus >= threshold) || LikeBox(e, *t, pass)) {
      out.push_back(s);
    } else if (e.name == "p") {
      const double density = LinkDensity(e);
      const std::string text = e.chars < 80 ? NodeText(e.node, 400) : std::string();
      if ((e.chars > 80 && density < 0.25) ||
          (e.chars > 0 && e.chars <= 80 && density == 0 && HoldsASentenceEnd(text))) {
        out.push_back(s);
      }
    }
  }
  AddNeighbours(top, out, pass);
  return out;
}

// A story the page cuts into parts between pictures and quotes, each part in a box of the same
// kind ("div.post-content" again and again), scattered where a score does not reach them all: the
// article is the one box that holds them all, when that box is mostly those parts.
// The most levels a story's parts lie below the box that holds them all.
constexpr int kPartsApart = 6;

int Extractor::JoinParts(int top) const {
  const Info& t = elements_[static_cast<std::size_t>(top)];
  const std::string_view kind = Attribute(t.node, "class");
  if (kind.empty()) return top;
  std::vector<int> parts;
  std::size_t partChars = 0;
  for (std::size_t k = 0; k < elements_.size(); ++k) {
    const Info& e = elements_[k];
    if (e.dropped || e.name != t.name || e.paragraphChars < 100 || e.reply != t.reply || Attribute(e.node, "class") != kind) continue;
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
  // The parts of one story lie near one another: boxes of one kind that only a box far up holds
  // together are the page's frame for boxes of every sort (a shop's widgets), not a story's parts.
  if (common == top || c.name == "html" || c.depth + kPartsApart < t.depth ||
      static_cast<double>(c.paragraphChars) > 1.5 * static_cast<double>(partChars) || LinkDensity(c) > 0.35) {
    return top;
  }
  return common;
}

// Where scoring found no story, the element that holds most of the page's paragraph text (outside
// links): of those that hold more than half of it, which lie on one line from the body down, the
// best scored, else the innermost; -1 when the page has no such text.
int Extractor::Holder() const {
  if (body_ < 0) return -1;
  const std::size_t all = elements_[static_cast<std::size_t>(body_)].storyChars;
  if (all == 0) return -1;
  int best = -1, innermost = -1;
  for (std::size_t k = static_cast<std::size_t>(body_); k < elements_.size(); ++k) {
    const Info& e = elements_[k];
    if (e.dropped || e.storyChars * 2 <= all) continue;
    innermost = static_cast<int>(k);
    if (e.scored && (best < 0 || e.score > elements_[static_cast<std::size_t>(best)].score)) best = static_cast<int>(k);
  }
  return best >= 0 ? best : innermost;
}

// Cuts the blocks under `root` that are mostly links (lists of other pages, "related" lines), the
// innermost first: a box is judged by what its cut children leave of it.
void Extractor::CutLinkBlocks(int root) {
  const auto from = static_cast<std::size_t>(root);
  std::size_t end = from + 1;
  while (end < elements_.size() && elements_[end].depth > elements_[from].depth) ++end;
  // What the cuts below each element took from its text and from its links.
  std::vector<std::size_t> goneChars(end - from, 0), goneLinks(end - from, 0);
  for (std::size_t k = end; k-- > from + 1;) {
    Info& e = elements_[k];
    if (e.dropped) continue;
    const std::size_t chars = e.chars - goneChars[k - from], links = e.linkChars - goneLinks[k - from];
    if (!e.cut && !Inline(e.name) && links * 2 > chars) e.cut = true;
    const std::size_t up = static_cast<std::size_t>(e.parent) - from;
    goneChars[up] += e.cut ? e.chars : goneChars[k - from];
    goneLinks[up] += e.cut ? e.linkChars : goneLinks[k - from];
  }
}

}  // namespace nd::feeds::extraction
