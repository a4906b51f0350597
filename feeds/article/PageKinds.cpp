#include "feeds/article/PageKinds.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "shared/AsciiCase.h"

namespace nd::feeds::extraction {

namespace {

bool HoldsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

enum class Reply { no, always, signed_ };

Reply ReplyKind(const Info& e) {
  // The page's own frame is never a reply, whatever its names say of what it holds.
  if (In(e.name, {"html", "body", "main"})) return Reply::no;
  const std::string_view type = Attribute(e.node, "itemtype");
  const std::string_view property = Attribute(e.node, "itemprop");
  if (type.ends_with("/Comment") || property == "comment") return Reply::always;
  if (type.ends_with("/Answer") || In(property, {"answer", "suggestedAnswer", "acceptedAnswer"})) return Reply::signed_;
  const std::string_view cls = Attribute(e.node, "class"), id = Attribute(e.node, "id");
  if (cls.empty() && id.empty()) return Reply::no;
  const std::string names = LowerCased(std::string(cls) + " " + std::string(id));
  if (HoldsAny(names, {"comment", "reply", "replies"})) return Reply::always;
  if (names.find("answer") != std::string::npos) return Reply::signed_;
  return Reply::no;
}

}  // namespace

void MarkReplies(std::vector<Info>& elements) {
  std::vector<Reply> kind(elements.size(), Reply::no);
  bool any = false;
  for (std::size_t k = 0; k < elements.size(); ++k) {
    kind[k] = ReplyKind(elements[k]);
    any = any || kind[k] != Reply::no;
  }
  if (!any) return;
  // Whether a box tells who wrote it, bottom up (a parent comes before its children).
  std::vector<char> signed_(elements.size(), 0);
  for (std::size_t k = elements.size(); k-- > 0;) {
    const Info& e = elements[k];
    if (e.hints.byline || e.name == "time") signed_[k] = 1;
    if (e.parent >= 0 && signed_[k]) signed_[static_cast<std::size_t>(e.parent)] = 1;
  }
  for (std::size_t k = 0; k < elements.size(); ++k) {
    Info& e = elements[k];
    const bool inherited = e.parent >= 0 && elements[static_cast<std::size_t>(e.parent)].reply;
    e.reply = inherited || kind[k] == Reply::always || (kind[k] == Reply::signed_ && signed_[k]);
  }
}

}  // namespace nd::feeds::extraction

namespace nd::feeds::extraction {

// A run of like cards: three or more children of one kind (a product's or a story's name as a
// link, a picture or a price, a line of text) that hold most of the box's text, each short and
// partly a link. A shop's grid, a list of threads or of other stories: no article.
bool Extractor::CardList(const Info& box) const {
  if (box.chars == 0) return false;
  struct Group {
    int cards = 0, others = 0;
    std::size_t chars = 0;
  };
  std::map<std::pair<std::string_view, std::string_view>, Group> groups;
  for (const xmlNode* c = box.node->children; c; c = c->next) {
    const int k = IndexOf(c);
    if (k < 0) continue;
    const Info& e = elements_[static_cast<std::size_t>(k)];
    if (e.dropped || e.chars == 0 || !In(e.name, {"div", "li", "article", "section"})) continue;
    Group& g = groups[{e.name, Attribute(e.node, "class")}];
    const bool card = e.chars <= 300 && e.linkChars * 10 >= e.chars && (e.images > 0 || e.blockChild);
    (card ? g.cards : g.others) += 1;
    g.chars += e.chars;
  }
  return std::any_of(groups.begin(), groups.end(), [&](const auto& entry) {
    const Group& g = entry.second;
    return g.cards >= 3 && g.others * 4 <= g.cards && g.chars * 10 >= box.chars * 6;
  });
}

// The chosen box when it is a list of cards, is inside one or is mostly one: the best candidate
// that is neither in the list nor around it (inside the chosen box, where that is around the
// list), or the chosen box where there is none.
int Extractor::AwayFromCards(int top, const std::vector<int>& candidates) const {
  auto end = [&](int k) {
    std::size_t e = static_cast<std::size_t>(k) + 1;
    while (e < elements_.size() && elements_[e].depth > elements_[static_cast<std::size_t>(k)].depth) ++e;
    return static_cast<int>(e);
  };
  int list = -1;
  for (int a = top; a >= 0 && a != body_; a = elements_[static_cast<std::size_t>(a)].parent) {
    if (CardList(elements_[static_cast<std::size_t>(a)])) list = a;
  }
  int within = -1, withinEnd = -1;  // where the new box may be
  if (list < 0) {
    // The largest list of cards inside the chosen box, when it holds half of its text or more.
    const int topEnd = end(top);
    std::size_t most = 0;
    for (int k = top + 1; k < topEnd; ++k) {
      const Info& e = elements_[static_cast<std::size_t>(k)];
      if (!e.dropped && e.chars > most && CardList(e)) {
        list = k;
        most = e.chars;
      }
    }
    if (list < 0 || most * 2 < elements_[static_cast<std::size_t>(top)].chars) return top;
    within = top;
    withinEnd = topEnd;
  }
  const int listEnd = end(list);
  std::vector<char> around(elements_.size(), 0);
  for (int a = list; a >= 0; a = elements_[static_cast<std::size_t>(a)].parent) around[static_cast<std::size_t>(a)] = 1;
  int best = -1;
  for (int c : candidates) {
    if ((c >= list && c < listEnd) || around[static_cast<std::size_t>(c)]) continue;
    if (within >= 0 && (c <= within || c >= withinEnd)) continue;
    const Info& e = elements_[static_cast<std::size_t>(c)];
    if (e.reply || e.score <= 0) continue;
    if (best < 0 || e.score > elements_[static_cast<std::size_t>(best)].score) best = c;
  }
  return best < 0 ? top : best;
}

}  // namespace nd::feeds::extraction
