#include "feeds/StoryMerge.h"

#include <gtest/gtest.h>

namespace nd::feeds {
namespace {

FeedItem Item(std::string title, std::optional<std::int64_t> date, std::string guid = "", std::string link = "") {
  static std::uint64_t order = 0;
  FeedItem item;
  item.title = std::move(title);
  item.date = date;
  item.guid = std::move(guid);
  item.link = std::move(link);
  item.order = order++;
  return item;
}

std::string Titles(const std::vector<FeedItem>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ",") + i.title;
  return out;
}

TEST(StoryMerge, NewestFirstUndatedAfterInFeedOrder) {
  std::vector<FeedItem> items = {Item("u1", std::nullopt), Item("old", 100), Item("new", 300), Item("u2", std::nullopt),
                                 Item("mid", 200)};
  KeepNewest(items, 10);
  EXPECT_EQ(Titles(items), "new,mid,old,u1,u2");
  KeepNewest(items, 2);
  EXPECT_EQ(Titles(items), "new,mid");
}

TEST(StoryMerge, DuplicatesByGuidElseLinkAndTitleNeverByDate) {
  struct Case {
    FeedItem a, b;
    bool same;
  };
  const Case cases[] = {
      {Item("x", 1, "g1", "l1"), Item("y", 2, "g1", "l2"), true},
      {Item("x", 1, "g1", "l1"), Item("x", 1, "g2", "l1"), false},  // both have guids: they decide
      {Item("x", 1, "", "l1"), Item("x", 2, "g2", "l1"), true},     // else the link and the title
      {Item("x", 1, "", "l1"), Item("y", 2, "g2", "l1"), false},    // a home page every entry links to
      {Item("x", 1, "", "l1"), Item("x", 1, "", "l2"), false},
      {Item("t", 1), Item("t", 2), true},                           // neither has a link
      {Item("t", 1), Item("u", 1), false},                          // never the date
      {Item("", 1), Item("", 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameStory(c.a, c.b), c.same) << c.a.title << " " << c.b.title;
  std::vector<FeedItem> items = {Item("first", 5, "g"), Item("copy", 9, "g"), Item("other", 1, "h")};
  KeepNewest(items, 10);
  EXPECT_EQ(Titles(items), "copy,other");
  // Fourteen entries that all link to the site's home page stay fourteen stories.
  std::vector<FeedItem> home;
  for (int i = 0; i < 14; ++i) home.push_back(Item("entry " + std::to_string(i), 100 - i, "", "http://site.example/"));
  KeepNewest(home, 20);
  EXPECT_EQ(home.size(), 14u);
}

}  // namespace
}  // namespace nd::feeds
