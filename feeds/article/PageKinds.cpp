#include "feeds/article/PageKinds.h"

#include <string>
#include <string_view>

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
