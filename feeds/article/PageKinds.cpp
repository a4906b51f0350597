#include "feeds/article/PageKinds.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "shared/AsciiCase.h"

namespace nd::feeds::extraction {

namespace {

// Whether `text` holds one of `words` (lower case) in any case, without a copy; "comment" not in
// "commentary", a kind of story.
bool HoldsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (std::string_view w : words) {
      if (text.size() - i < w.size()) continue;
      std::size_t j = 0;
      while (j < w.size() && LowerAtoZ(text[i + j]) == w[j]) ++j;
      if (j < w.size()) continue;
      const std::string_view rest = text.substr(i + j, 3);
      if (w == "comment" && rest.size() == 3 && LowerAtoZ(rest[0]) == 'a' && LowerAtoZ(rest[1]) == 'r' && LowerAtoZ(rest[2]) == 'y') {
        continue;
      }
      return true;
    }
  }
  return false;
}

enum class Reply { no, signed_, always };  // in order of strength

// What a box's names or its type say it is; `group`, where only its class says so, is the element's
// class's first word, which a reply shares with the others of its thread.
struct ReplyName {
  Reply kind = Reply::no;
  std::string_view group;
};

Reply Named(std::string_view names) {
  return HoldsAny(names, {"comment", "reply", "replies"}) ? Reply::always
         : HoldsAny(names, {"answer"})                    ? Reply::signed_
                                                          : Reply::no;
}

ReplyName ReplyKind(const Info& e) {
  // The page's own frame is never a reply, whatever its names say of what it holds.
  if (!e.node->properties || In(e.name, {"html", "body", "main"})) return {};
  ReplyName byClass;
  Reply other = Reply::no;
  for (const xmlAttr* a = e.node->properties; a; a = a->next) {
    if (!a->name || !a->children || a->children->type != XML_TEXT_NODE || !a->children->content) continue;
    const std::string_view name = NameOf(reinterpret_cast<const xmlNode*>(a));
    const std::string_view value = reinterpret_cast<const char*>(a->children->content);
    if (name == "class") {
      byClass.kind = Named(value);
      std::size_t from = 0;
      while (from < value.size() && IsAsciiSpace(value[from])) ++from;
      std::size_t to = from;
      while (to < value.size() && !IsAsciiSpace(value[to])) ++to;
      byClass.group = value.substr(from, to - from);
    } else if (name == "id") {
      other = std::max(other, Named(value));
    } else if (name == "itemtype") {
      other = std::max(other, value.ends_with("/Comment") ? Reply::always
                              : value.ends_with("/Answer") ? Reply::signed_
                                                           : Reply::no);
    } else if (name == "itemprop") {
      other = std::max(other, value == "comment" ? Reply::always
                              : In(value, {"answer", "suggestedAnswer", "acceptedAnswer"}) ? Reply::signed_
                                                                                          : Reply::no);
    }
  }
  if (other != Reply::no) return {std::max(other, byClass.kind), {}};
  return byClass.kind == Reply::no ? ReplyName{} : byClass;
}

}  // namespace

void MarkReplies(std::vector<Info>& elements) {
  std::vector<ReplyName> kind(elements.size());
  bool any = false;
  for (std::size_t k = 0; k < elements.size(); ++k) {
    kind[k] = ReplyKind(elements[k]);
    any = any || kind[k].kind != Reply::no;
  }
  if (!any) {
    for (const Info& e : elements) any = any || Attribute(e.node, "itemtype").ends_with("/DiscussionForumPosting");
  }
  if (!any) return;
  // A box that only its class names a reply is one where another of its name and class's first
  // word is too: replies come several to a thread, and a story's box whose class says that it has
  // comments ("has-comments") is one of a kind.
  std::map<std::pair<std::string_view, std::string_view>, int> groups;
  for (std::size_t k = 0; k < elements.size(); ++k) {
    if (kind[k].kind != Reply::no && !kind[k].group.empty()) ++groups[{elements[k].name, kind[k].group}];
  }
  // Whether a box tells who wrote it, bottom up (a parent comes before its children).
  std::vector<char> signed_(elements.size(), 0);
  for (std::size_t k = elements.size(); k-- > 0;) {
    const Info& e = elements[k];
    if (e.hints.byline || e.name == "time") signed_[k] = 1;
    if (e.parent >= 0 && signed_[k]) signed_[static_cast<std::size_t>(e.parent)] = 1;
  }
  // A thread given as forum posts one after another, each an item of its own: the first opens it,
  // the others answer.
  int opening = -1;
  std::vector<char> inOpening(elements.size(), 0);
  for (std::size_t k = 0; k < elements.size(); ++k) {
    Info& e = elements[k];
    const bool inherited = e.parent >= 0 && elements[static_cast<std::size_t>(e.parent)].reply;
    inOpening[k] = e.parent >= 0 && inOpening[static_cast<std::size_t>(e.parent)];
    bool answer = false;
    if (!inOpening[k] && Attribute(e.node, "itemtype").ends_with("/DiscussionForumPosting")) {
      if (opening < 0) {
        opening = static_cast<int>(k);
        inOpening[k] = 1;
      } else {
        answer = true;
      }
    }
    const ReplyName& r = kind[k];
    const bool several = r.group.empty() || groups[{e.name, r.group}] >= 2;
    e.reply = inherited || answer || (several && (r.kind == Reply::always || (r.kind == Reply::signed_ && signed_[k])));
  }
}

bool Extractor::KeepNoscript() {
  bool any = false;
  for (Info& e : elements_) {
    if (e.name != "noscript" || !e.never) continue;
    e.never = false;
    any = true;
  }
  return any;
}

// The most text a card holds.
constexpr std::size_t kCardChars = 300;

namespace {

bool Blank(const xmlNode* text) {
  for (const xmlChar* c = text->content; c && *c; ++c) {
    if (!IsAsciiSpace(static_cast<char>(*c))) return false;
  }
  return true;
}

}  // namespace

// Whether a box's text opens with a link that stands apart as its title: what comes next is a box
// or a line of its own, not the sentence it began ("<a>Name</a><span>what it is</span>").
bool Extractor::TitledByLink(const Info& box) const {
  const xmlNode* at = box.node;
  for (int level = 0; at && level < 8; ++level) {
    const xmlNode* first = nullptr;
    for (const xmlNode* c = at->children; c && !first; c = c->next) {
      if (c->type == XML_TEXT_NODE) {
        if (!Blank(c)) return false;
        continue;
      }
      const int k = IndexOf(c);
      if (k >= 0 && !elements_[static_cast<std::size_t>(k)].dropped && elements_[static_cast<std::size_t>(k)].chars > 0) first = c;
    }
    if (!first) return false;
    if (NameOf(first) == "a") {
      for (const xmlNode* c = first->next; c; c = c->next) {
        if (c->type == XML_TEXT_NODE) {
          if (!Blank(c)) return false;
          continue;
        }
        return c->type == XML_ELEMENT_NODE;
      }
      return false;
    }
    at = first;
  }
  return false;
}

// Whether the first text of a box is a link's: a card's title that leads to the page it stands for.
// A section whose title is a heading of its own and only its last line links on ("Learn more") is a
// part of the page's body, not a card. A few hundred nodes are looked at, at most.
bool Extractor::OpensWithLink(const Info& box) const {
  std::vector<std::pair<const xmlNode*, bool>> stack{{box.node, false}};  // a node, and whether in a link
  for (int steps = 0; !stack.empty() && steps < 256; ++steps) {
    const auto [n, linked] = stack.back();
    stack.pop_back();
    if (n->type == XML_TEXT_NODE) {
      if (!Blank(n)) return linked;
      continue;
    }
    const int k = IndexOf(n);
    if (k < 0 || elements_[static_cast<std::size_t>(k)].dropped || elements_[static_cast<std::size_t>(k)].chars == 0) continue;
    const xmlNode* last = nullptr;
    for (const xmlNode* c = n->children; c; c = c->next) last = c;
    for (const xmlNode* c = last; c; c = c->prev) stack.emplace_back(c, linked || NameOf(n) == "a");
  }
  return false;
}

// A run of like cards: three or more children of one kind (a product's or a story's name as a
// link, a picture or a price, a line of text) that hold most of the box's text, each short and
// partly a link. A shop's grid, a list of threads or of other stories: no article.
bool Extractor::CardList(const Info& box) const {
  if (box.chars == 0) return false;
  // Runs of children of one name and class, one after another (what holds no text between them
  // breaks no run).
  std::string_view name, kind;
  int cards = 0, others = 0;
  std::size_t chars = 0;
  for (const xmlNode* c = box.node->children; c; c = c->next) {
    const int k = IndexOf(c);
    if (k < 0) continue;
    const Info& e = elements_[static_cast<std::size_t>(k)];
    if (e.dropped || e.chars == 0) continue;
    const std::string_view cls = Attribute(e.node, "class");
    if (e.name != name || cls != kind) {
      if (cards >= 3 && others * 4 <= cards && chars * 10 >= box.chars * 6) return true;
      name = e.name;
      kind = cls;
      cards = others = 0;
      chars = 0;
    }
    const bool card = In(e.name, {"div", "li", "article", "section", "p"}) && e.chars <= kCardChars && e.linkChars > 0 &&
                      ((e.linkChars * 10 >= e.chars && (e.images > 0 || e.blockChild) &&
                        (e.linkChars * 2 >= e.chars || OpensWithLink(e))) ||
                       TitledByLink(e));
    (card ? cards : others) += 1;
    chars += e.chars;
  }
  return cards >= 3 && others * 4 <= cards && chars * 10 >= box.chars * 6;
}

// The chosen box when it is a list of cards, is inside one or is mostly one: the best candidate
// that is neither in the list nor around it (inside the chosen box, where that is around the
// list), or the chosen box where there is none. `lists` gets each list found, and where it ends.
int Extractor::AwayFromCards(int top, const std::vector<int>& candidates, std::vector<std::pair<int, int>>& lists) const {
  auto end = [&](int k) {
    std::size_t e = static_cast<std::size_t>(k) + 1;
    while (e < elements_.size() && elements_[e].depth > elements_[static_cast<std::size_t>(k)].depth) ++e;
    return static_cast<int>(e);
  };
  std::vector<char> around(elements_.size(), 0);  // boxes around a list of cards
  for (int round = 0; round < 4; ++round) {
    // The chosen box is a list, or one of its cards (no more text than a card holds: a story among
    // cards is no card).
    int list = CardList(elements_[static_cast<std::size_t>(top)]) ? top : -1;
    if (list < 0 && elements_[static_cast<std::size_t>(top)].chars <= kCardChars) {
      for (int a = elements_[static_cast<std::size_t>(top)].parent; a >= 0 && a != body_ && list < 0;
           a = elements_[static_cast<std::size_t>(a)].parent) {
        if (CardList(elements_[static_cast<std::size_t>(a)])) list = a;
      }
    }
    int within = -1, withinEnd = -1;  // where the new box may be
    if (list < 0) {
      // A list of cards inside the chosen box that holds half of its text or more: one of the boxes
      // down from it that each hold that much.
      const std::size_t half = (elements_[static_cast<std::size_t>(top)].chars + 1) / 2;
      for (int at = top; at >= 0 && list < 0;) {
        int next = -1;
        for (const xmlNode* c = elements_[static_cast<std::size_t>(at)].node->children; c && next < 0; c = c->next) {
          const int k = IndexOf(c);
          if (k >= 0 && !elements_[static_cast<std::size_t>(k)].dropped && elements_[static_cast<std::size_t>(k)].chars >= half) next = k;
        }
        if (next >= 0 && CardList(elements_[static_cast<std::size_t>(next)])) list = next;
        at = next;
      }
      if (list < 0) return top;
      within = top;
      withinEnd = end(top);
    }
    lists.emplace_back(list, end(list));
    for (int a = list; a >= 0 && !around[static_cast<std::size_t>(a)]; a = elements_[static_cast<std::size_t>(a)].parent) {
      around[static_cast<std::size_t>(a)] = 1;
    }
    int best = -1;
    for (int c : candidates) {
      if (around[static_cast<std::size_t>(c)] || (within >= 0 && (c <= within || c >= withinEnd))) continue;
      if (std::any_of(lists.begin(), lists.end(), [&](const auto& l) { return c >= l.first && c < l.second; })) continue;
      const Info& e = elements_[static_cast<std::size_t>(c)];
      if (e.reply || e.score <= 0) continue;
      if (best < 0 || e.score > elements_[static_cast<std::size_t>(best)].score) best = c;
    }
    if (best < 0) return top;
    top = best;
  }
  return top;
}

}  // namespace nd::feeds::extraction
