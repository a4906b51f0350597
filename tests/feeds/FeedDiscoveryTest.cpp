/*
 * Checks the step that decides what a fetched address returned and, for a web page, which feeds it
 * offers. SniffBody looks at the first bytes and answers Page, Feed or Unknown, the last while
 * more bytes are needed. HeadEnded tells when a page's head is complete, and AnnouncedFeeds lists
 * the feed links with absolute addresses.
 */
#include "feeds/read/FeedDiscovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nd::feeds {
namespace {

TEST(FeedDiscovery, TellsAPageFromAFeedByItsFirstTag) {
  // Byte order mark, XML declaration and comments are passed over on the way to the deciding tag.
  // Its name must match as a whole, so "<htmlish/>" is no page. A start cut off within one of
  // these gives Unknown.
  const std::pair<std::string, BodyKind> cases[] = {
      {"<!DOCTYPE html>\n<html lang=en>", BodyKind::Page},
      {"\xEF\xBB\xBF  <!-- generated -->\n<HTML>", BodyKind::Page},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"x\"><html xmlns=\"x\">", BodyKind::Page},
      {"<head><title>x", BodyKind::Page},
      {"<?xml version=\"1.0\"?><rss version=\"2.0\">", BodyKind::Feed},
      {"<feed xmlns=\"http://www.w3.org/2005/Atom\">", BodyKind::Feed},
      {"<htmlish/>", BodyKind::Feed},
      {"{\"version\": \"https://jsonfeed.org/version/1.1\"}", BodyKind::Feed},  // for the feed's reader to refuse
      {"<!DOCTYPE ht", BodyKind::Unknown},
      {"<?xml version=\"1.0\"", BodyKind::Unknown},
      {"  ", BodyKind::Unknown},
      {"\xEF\xBB", BodyKind::Unknown},  // a byte order mark cut off
      {"<!-", BodyKind::Unknown},
  };
  for (const auto& [start, kind] : cases) EXPECT_EQ(SniffBody(start, false), kind) << start;
  // With the flag true, a start that was undecided before is settled as Feed.
  EXPECT_EQ(SniffBody("<!DOCTYPE ht", true), BodyKind::Feed);
  // The closing tag begins at offset 12, so 14 falls inside it; the tag is found all the same, and
  // in capitals.
  EXPECT_TRUE(HeadEnded("<html><head></HEAD>", 14));
  EXPECT_TRUE(HeadEnded("<html><head></HE", 0) == false);
  EXPECT_FALSE(HeadEnded("<html><head><title>x", 0));
}

TEST(FeedDiscovery, TheFeedsAPageAnnouncesInItsOrder) {
  // Links in the title, the comment and the script are text and not elements. The stylesheet and
  // the French page have no feed type, and a blank href leads nowhere, so three links remain.
  const std::string page = R"(<!DOCTYPE html><html><head>
<title>A <link rel="alternate" type="application/rss+xml" href="/in-title"></title>
<!-- <link rel="alternate" type="application/rss+xml" href="/in-comment"> -->
<script>var s = '<link rel="alternate" type="application/rss+xml" href="/in-script">';</script>
<link rel="stylesheet" type="text/css" href="/style.css">
<link rel="alternate" hreflang="fr" href="/fr/">
<LINK REL="Alternate home" TYPE="application/atom+xml; charset=utf-8" HREF='atom?a=1&amp;b=2'>
<link rel=alternate type=application/rss+xml href=rss.xml>
<link rel="alternate" type="application/feed+json" href="https://cdn.example/feed.json">
<link rel="alternate" type="application/rss+xml" href="  ">
<base href="https://www.example.org/blog/">
</head><body><p>text</p></body></html>)";
  const std::vector<AnnouncedFeed> feeds = AnnouncedFeeds(page, "http://example.org/");
  ASSERT_EQ(feeds.size(), 3u);
  EXPECT_EQ(feeds[0].url, "https://www.example.org/blog/atom?a=1&b=2");
  EXPECT_EQ(feeds[0].type, "application/atom+xml");
  EXPECT_EQ(feeds[1].url, "https://www.example.org/blog/rss.xml");
  EXPECT_EQ(feeds[1].type, "application/rss+xml");
  EXPECT_EQ(feeds[2].url, "https://cdn.example/feed.json");
  EXPECT_EQ(feeds[2].type, "application/feed+json");
  // Without a base, the page's own address; broken markup ends the scan, nothing more.
  const auto plain = AnnouncedFeeds("<link rel=\"alternate\" type=\"application/rss+xml\" href=\"../feed\"><link rel='alternate", "http://x.example/a/b/");
  // From /a/b/, "../feed" leads to /a/feed. The second link breaks off inside a quoted value and
  // is not reported.
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].url, "http://x.example/a/feed");
  EXPECT_TRUE(AnnouncedFeeds("<html><head><title>No feeds</title></head></html>", "http://x.example/").empty());
}

}  // namespace
}  // namespace nd::feeds
