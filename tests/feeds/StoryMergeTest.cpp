#include "feeds/read/StoryMerge.h"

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

TEST(StoryMerge, OlderStoriesLeftOutUndatedStay) {
  std::vector<FeedItem> items = {Item("u", std::nullopt), Item("old", 99), Item("edge", 100), Item("new", 300)};
  DropOlderThan(items, 100);
  EXPECT_EQ(Titles(items), "u,edge,new");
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
  // Across feeds only the link and the title tell.
  for (const Case& c : cases) {
    FeedItem other = c.b;
    other.feed = 1;
    EXPECT_EQ(SameStory(c.a, other), c.a.link == c.b.link && c.a.title == c.b.title && !(c.a.link.empty() && c.a.title.empty()))
        << c.a.title << " " << c.b.title;
  }
  std::vector<FeedItem> items = {Item("first", 5, "g"), Item("copy", 9, "g"), Item("other", 1, "h")};
  KeepNewest(items, 10);
  EXPECT_EQ(Titles(items), "copy,other");
  // Another feed's guid names nothing of this one: the same guid with a later date takes no story away.
  FeedItem hijack = Item("not the story", 9, "g", "http://other.example/");
  hijack.feed = 1;
  std::vector<FeedItem> two = {Item("story", 5, "g", "http://first.example/"), hijack};
  KeepNewest(two, 10);
  EXPECT_EQ(Titles(two), "not the story,story");
  // Fourteen entries that all link to the site's home page stay fourteen stories.
  std::vector<FeedItem> home;
  for (int i = 0; i < 14; ++i) home.push_back(Item("entry " + std::to_string(i), 100 - i, "", "http://site.example/"));
  KeepNewest(home, 20);
  EXPECT_EQ(home.size(), 14u);
}

// A date past the fetch is the time the story was first seen: what the same story was dated last time,
// else the fetch's own time; a story that comes after it is then on top.
TEST(StoryMerge, AFutureDateIsTheTimeTheStoryWasFirstSeen) {
  const std::int64_t now = 1'800'000'000;
  const std::int64_t far = 4'102'444'800;  // 2100
  const std::vector<FeedItem> before = {Item("by guid", now - 50, "g1", "l1"), Item("by link", now - 60, "", "l2"),
                                        Item("was far", far, "g3", "l3"), Item("by guid, link", now - 70, "", "l4")};
  std::vector<FeedItem> items = {Item("renamed by guid", far, "g1", "l9"),
                                 Item("by link", far, "", "l2"),
                                 Item("was far", far, "g3", "l3"),        // last time's own date no better
                                 Item("by guid, link", far, "g4", "l4"),  // last time without its guid
                                 Item("new", far, "g5", "l5"),
                                 Item("tomorrow", now + kFutureAllowance, "g6", "l6"),
                                 Item("undated", std::nullopt),
                                 Item("later", now + 10, "g7", "l7")};
  SettleFutureDates(items, before, now);
  const std::optional<std::int64_t> expected[] = {now - 50, now - 60, now, now - 70, now, now + kFutureAllowance, std::nullopt, now + 10};
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].date, expected[i]) << items[i].title;
  std::vector<FeedItem> shown = {items[4], items[7]};
  KeepNewest(shown, 10);
  EXPECT_EQ(Titles(shown), "later,new");
}

}  // namespace
}  // namespace nd::feeds
