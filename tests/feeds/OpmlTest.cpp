#include "feeds/Opml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "feeds/FeedSettings.h"

namespace nd::feeds {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(NEWSDAWN_SOURCE_DIR) / "tests" / "fixtures" / "feeds";

// A reader's export: folders, a folder inside a folder, tags, an entity in an address, a local file
// and an outline that is no feed.
TEST(Opml, AReadersExportPlacesEachFeed) {
  const OpmlOutcome out = ReadOpmlFile(kFixtures / "reader-export.opml", 1 << 20);
  ASSERT_TRUE(out.ok) << out.problem;
  EXPECT_FALSE(out.recovered);
  struct Expected {
    const char* url;
    const char* title;
    std::optional<std::size_t> category;
    const char* problem;
  };
  const Expected expected[] = {
      {"https://kernel.example/feed.xml?lang=en&full=1", "Kernel Weekly", 14, ""},  // its folder
      {"https://gadgets.example/atom", "Gadget Caf\u00e9", 14, ""},                   // the folder around its folder
      {"http://scores.example/rss", "Ligue scores", 13, ""},                         // the folder's key, in any case
      {"http://regatta.example/rss", "Regatta news", 16, ""},                        // its tag before its folder
      {"https://stars.example/feed", "Stars tonight", std::nullopt, "names no category: \"Science\""},
      {"file:///srv/feeds/weather.xml", "Weather at home", std::nullopt, "not an http or https address"},
      {"https://forecast.example/rss.xml", "Forecast", 18, ""},  // a part of a tag's path
  };
  ASSERT_EQ(out.feeds.size(), std::size(expected));
  for (std::size_t i = 0; i < out.feeds.size(); ++i) {
    EXPECT_EQ(out.feeds[i].url, expected[i].url);
    EXPECT_EQ(out.feeds[i].title, expected[i].title);
    EXPECT_EQ(out.feeds[i].category, expected[i].category) << expected[i].url;
    EXPECT_EQ(out.feeds[i].problem, expected[i].problem);
  }
  // Another encoding is read as its declaration says, as a feed's is.
  const OpmlOutcome latin = ParseOpml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><opml><body><outline text=\"Technology\">"
                                      "<outline text=\"Caf\xe9\" xmlUrl=\"http://x.example/\"/></outline></body></opml>");
  ASSERT_TRUE(latin.ok && !latin.recovered && latin.feeds.size() == 1) << latin.problem;
  EXPECT_EQ(latin.feeds[0].title, "Caf\u00e9");
}

// Hostile or broken files: nothing declared is expanded, nothing external is loaded, and the limits hold.
TEST(Opml, HostileAndBrokenFiles) {
  const std::string deep = [] {
    std::string s = "<opml><body>";
    for (int i = 0; i < 100; ++i) s += "<outline text=\"x\">";
    return s + "<outline xmlUrl=\"http://deep.example/\"/>";
  }();
  struct Case {
    std::string text;
    bool ok;
    const char* problem;  // a part of it
    std::size_t feeds;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><!DOCTYPE opml [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
       "<opml><body><outline text=\"&b;\" xmlUrl=\"http://x.example/&b;\"/></body></opml>",
       false, "", 0},
      {"<?xml version=\"1.0\"?><!DOCTYPE opml [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
       "<opml><body><outline text=\"technology\"><outline xmlUrl=\"http://x.example/\" title=\"&e;\"/></outline></body></opml>",
       false, "", 0},
      {deep, false, "nested deeper than 64", 0},
      {"<rss version=\"2.0\"><channel/></rss>", false, "not an OPML file (its root element is <rss>)", 0},
      {"", false, "", 0},
      {"<opml><body><outline text=\"News\"><outline xmlUrl=\"http://a.example/?x=1&y=2\"/></outline></body></opml>", true, "", 1},
  };
  for (const Case& c : cases) {
    const OpmlOutcome out = ParseOpml(c.text);
    SCOPED_TRACE(c.text.substr(0, 80));
    for (const OpmlFeed& feed : out.feeds) {
      EXPECT_EQ(feed.url.find("aaaa"), std::string::npos);
      EXPECT_EQ(feed.title.find("root:"), std::string::npos);
    }
    if (!c.ok) {
      EXPECT_TRUE(!out.ok || out.feeds.empty() || out.feeds[0].url.find('&') == std::string::npos);
      if (*c.problem) {
        EXPECT_NE(out.problem.find(c.problem), std::string::npos) << out.problem;
      }
      continue;
    }
    EXPECT_TRUE(out.ok) << out.problem;
    EXPECT_TRUE(out.recovered);  // the bare "&" is a fault
    ASSERT_EQ(out.feeds.size(), c.feeds);
    EXPECT_EQ(out.feeds[0].category, 10u);
    EXPECT_EQ(out.feeds[0].url, "http://a.example/?x=1&y=2");  // mended, not lost
  }
  const auto big = std::filesystem::temp_directory_path() / "newsdawn-opml-big.opml";
  std::ofstream(big) << "<opml><body>" << std::string(4096, ' ') << "</body></opml>";
  EXPECT_EQ(ReadOpmlFile(big, 1024).problem, "larger than max_size (1024 bytes)");
  EXPECT_TRUE(ReadOpmlFile(big, 8192).ok);
  std::filesystem::remove(big);
}

// What the tool exports, it imports: the same feeds in the same categories.
TEST(Opml, ExportReadsBackAsTheSameFeeds) {
  const auto folder = std::filesystem::temp_directory_path() / "newsdawn-opml-roundtrip";
  std::filesystem::create_directories(folder);
  const ConfigOutcome before = ReadFeedsConfig(settings::Parse(
      "[feeds]\n"
      "technol = https://example.org/tech.xml?a=1&b=\"2\"\n"
      "news = https://example.org/tech.xml\n"
      "3 = http://bank.example/rss\n"
      "weather = https://user:secret@weather.example/feed\n"), "newsdawn.ini", folder);
  ASSERT_TRUE(before.errors.empty()) << before.errors.front();
  FeedStates states;
  states["http://bank.example/rss"].feed.title = "Bank <&> \"News\"";
  const std::string opml = ExportOpml(before.config, states, 1798761600);
  EXPECT_NE(opml.find("<dateCreated>Fri, 01 Jan 2027 00:00:00 GMT</dateCreated>"), std::string::npos) << opml;
  EXPECT_NE(opml.find("text=\"Bank &lt;&amp;&gt; &quot;News&quot;\""), std::string::npos) << opml;
  EXPECT_NE(opml.find("<outline text=\"Banking &amp; Economy\""), std::string::npos) << opml;
  std::ofstream(folder / "out.opml") << opml;
  const ConfigOutcome after = ReadFeedsConfig(settings::Parse("[feeds]\nopml = out.opml\n"), "newsdawn.ini", folder);
  ASSERT_TRUE(after.errors.empty()) << after.errors.front();
  EXPECT_TRUE(after.config.unplaced.empty());
  auto feeds = [](const FeedsConfig& c) {
    std::set<std::pair<std::string, std::set<std::size_t>>> out;
    for (const FeedSource& f : c.feeds) out.emplace(f.url, std::set<std::size_t>(f.categories.begin(), f.categories.end()));
    return out;
  };
  EXPECT_EQ(feeds(after.config), feeds(before.config));
  std::filesystem::remove_all(folder);
}

// OPML files join the feeds listed by hand; an unreadable one is a settings error on its line.
TEST(Opml, FilesInTheSettings) {
  const ConfigOutcome out = ReadFeedsConfig(settings::Parse(
      "[feeds]\n"
      "sports = http://scores.example/rss\n"
      "opml = reader-export.opml\n"
      "opml = " + (kFixtures / "reader-export.opml").string() + "\n"), "newsdawn.ini", kFixtures);
  ASSERT_TRUE(out.errors.empty()) << out.errors.front();
  EXPECT_EQ(out.config.feeds.size(), 5u);  // each address once, the hand-listed one first
  EXPECT_EQ(out.config.feeds[0].url, "http://scores.example/rss");
  EXPECT_EQ(out.config.feeds[0].line, 2);
  EXPECT_EQ(out.config.feeds[1].line, 3);
  ASSERT_EQ(out.config.unplaced.size(), 4u);  // from both files
  EXPECT_EQ(out.config.unplaced[0].file, "reader-export.opml");
  EXPECT_EQ(out.config.unplaced[0].title, "Stars tonight");
  const std::pair<const char*, const char*> bad[] = {
      {"[feeds]\nopml = missing.opml\n", "newsdawn.ini:2: missing.opml: no such file"},
      {"[feeds]\nopml = .\n", "newsdawn.ini:2: .: not a regular file"},
      {"[feeds]\nmax_size = 1K\nopml = reader-export.opml\n", "newsdawn.ini:3: reader-export.opml: larger than max_size (1024 bytes)"},
      {"[feeds]\nopml = page.html\n", "newsdawn.ini:2: page.html: "},
  };
  for (const auto& [text, message] : bad) {
    const ConfigOutcome failed = ReadFeedsConfig(settings::Parse(text), "newsdawn.ini", kFixtures);
    ASSERT_FALSE(failed.errors.empty()) << text;
    EXPECT_EQ(failed.errors[0].rfind(message, 0), 0u) << failed.errors[0];
  }
}

}  // namespace
}  // namespace nd::feeds
