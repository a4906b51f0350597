/*
 * Writes remembered feeds to text with StateText, reads them back with ParseState and compares.
 * The format is made of lines with tab-separated fields, so the values here contain tabs, line
 * breaks and backslashes that must be escaped to survive. Damaged text must raise the flag.
 */
#include "feeds/FeedState.h"

#include <gtest/gtest.h>

namespace nd::feeds {
namespace {

TEST(FeedState, RoundTripKeepsEverything) {
  FeedStates states;
  // This reference is used again after another feed is added, so FeedStates must keep references
  // valid on insertion.
  FeedMemory& m = states["http://a.example/feed?x=1\ty"];
  m.etag = "\"abc\\def\"";
  m.lastModified = "Tue, 22 Dec 2026 12:00:00 GMT";
  m.feed.title = "Herald\nof\rthings";
  m.feed.titleKind = TextKind::Plain;
  FeedItem item;
  item.title = "T";
  item.link = "http://a.example/1";
  item.guid = "g\\1";
  item.date = -5;
  item.content = "<p>line\none</p>\t";
  item.contentKind = TextKind::Html;
  item.order = 42;
  m.feed.items = {item, FeedItem{}};
  // The subscript alone creates an entry with nothing in it, which must survive the round trip
  // too.
  states["file:///b"];
  // Starts out true, so the check below fails unless ParseState clears it.
  bool damaged = true;
  const FeedStates back = ParseState(StateText(states), &damaged);
  EXPECT_FALSE(damaged);
  ASSERT_EQ(back.size(), 2u);
  const FeedMemory& b = back.at("http://a.example/feed?x=1\ty");
  EXPECT_EQ(b.etag, m.etag);
  EXPECT_EQ(b.lastModified, m.lastModified);
  EXPECT_EQ(b.feed.title, m.feed.title);
  EXPECT_EQ(b.feed.titleKind, TextKind::Plain);
  ASSERT_EQ(b.feed.items.size(), 2u);
  EXPECT_EQ(b.feed.items[0].title, "T");
  EXPECT_EQ(b.feed.items[0].guid, "g\\1");
  EXPECT_EQ(b.feed.items[0].date, -5);
  EXPECT_EQ(b.feed.items[0].content, item.content);
  EXPECT_EQ(b.feed.items[0].order, 42u);
  EXPECT_FALSE(b.feed.items[1].date);
  EXPECT_TRUE(back.at("file:///b").feed.items.empty());
}

TEST(FeedState, DamageKeepsWhatCameBefore) {
  FeedStates states;
  states["http://a/"].etag = "1";
  states["http://b/"].etag = "2";
  const std::string text = StateText(states);
  // In turn: an end cut off, an unknown line after it, a wrong first line, and a date that is no
  // number.
  for (const std::string& damaged : {text.substr(0, text.size() - 3), text + "garbage\n", "not a state\n" + text,
                                     std::string("newsdawn-feeds state 1\nfeed\tx\ndate\tnope\nend\n")}) {
    bool flag = false;
    const FeedStates back = ParseState(damaged, &flag);
    EXPECT_TRUE(flag) << damaged;
    EXPECT_LE(back.size(), 2u);
  }
  bool flag = true;
  // Empty text is an empty state, not a damaged one.
  EXPECT_TRUE(ParseState("", &flag).empty());
  EXPECT_FALSE(flag);
}

}  // namespace
}  // namespace nd::feeds
