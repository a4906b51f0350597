/*
 * Checks how ini text becomes a FeedsConfig: feed addresses per category, limits, and one message
 * per bad line. Each test passes a string through Read, which parses it and hands the result to
 * ReadFeedsConfig, then looks at the config or the errors that come back. Keys count categories
 * from 1 or use their names, while the config's arrays are indexed from 0, so "15" and "technol"
 * both mean index 14. No state is shared between tests, so their order does not matter.
 */
#include "feeds/FeedSettings.h"

#include <gtest/gtest.h>

namespace nd::feeds {
namespace {

// The second argument is the file name the error messages start with; the settings themselves come
// from the text.
ConfigOutcome Read(const std::string& text) { return ReadFeedsConfig(settings::Parse(text), "newsdawn.ini"); }

TEST(FeedSettings, FeedsCategoriesAndLimits) {
  // Section and key names match in any case, so [Feeds] and TECHNOL work. The telnet line under
  // [door] must not be reported as an unknown key.
  const auto out = Read(
      "[door]\ntelnet = on\n"
      "[Feeds]\n"
      "technol = https://example.org/tech.xml\n"
      "15 = https://example.net/atom\n"
      "news = https://example.org/tech.xml   ; the same address again: fetched once\n"
      "TECHNOL = https://example.org/tech.xml\n"
      "weather = file:///srv/feeds/weather.xml\n"
      "stories = 12\n"
      "technol.stories = 3\n"
      "timeout = 2.5\nconnect_timeout = 1\nmax_size = 512K\nhost_connections = 4\n"
      "time_zone = Europe/Paris\n");
  // The streamed front() is evaluated only if the assertion fails, when the list has at least one
  // entry, so it never touches an empty vector.
  ASSERT_TRUE(out.errors.empty()) << out.errors.front();
  const FeedsConfig& c = out.config;
  // Five feed lines give three feeds, because equal addresses are merged. This has to be an
  // ASSERT: the lines below index into the vector.
  ASSERT_EQ(c.feeds.size(), 3u);
  EXPECT_EQ(c.feeds[0].url, "https://example.org/tech.xml");
  // Categories keep the order of their lines, technol (14) and then news (10), and the repeated
  // TECHNOL line adds nothing.
  EXPECT_EQ(c.feeds[0].categories, (std::vector<std::size_t>{14, 10}));
  // A merged feed keeps the number of the first line that named it, counted from 1 over the whole
  // text, including the [door] section.
  EXPECT_EQ(c.feeds[0].line, 4);
  EXPECT_EQ(c.feeds[1].categories, (std::vector<std::size_t>{14}));
  EXPECT_EQ(c.feeds[2].categories, (std::vector<std::size_t>{18}));
  EXPECT_EQ(c.stories[14], 3);
  EXPECT_EQ(c.stories[10], 12);
  // A feed shared by categories gets the larger limit: technol wants 3 and news falls back to the
  // general 12, so 12.
  EXPECT_EQ(c.StoriesFor(c.feeds[0]), 12);
  // Times are written in seconds, fractions allowed, and held in milliseconds: 2.5 becomes 2500.
  EXPECT_EQ(c.timeout.count(), 2500);
  EXPECT_EQ(c.connectTimeout.count(), 1000);
  EXPECT_EQ(c.maxBytes, 512u * 1024);
  EXPECT_EQ(c.hostConnections, 4);
  EXPECT_EQ(c.timeZone, "Europe/Paris");
  EXPECT_TRUE(c.HasFeeds(14));
  EXPECT_FALSE(c.HasFeeds(0));
}

TEST(FeedSettings, Defaults) {
  const auto out = Read("[feeds]\nheadline = http://example.org/\n");
  ASSERT_TRUE(out.errors.empty());
  EXPECT_EQ(out.config.stories[0], 20);
  EXPECT_EQ(out.config.timeout.count(), 30000);
  EXPECT_EQ(out.config.connectTimeout.count(), 10000);
  EXPECT_EQ(out.config.maxBytes, 8u * 1024 * 1024);
  EXPECT_EQ(out.config.timeZone, "");  // TZ's, else the system's
}

TEST(FeedSettings, FullTextForAllOrOneCategory) {
  const auto off = Read("[feeds]\nheadline = http://example.org/\n");
  EXPECT_EQ(off.config.fullText, (std::array<bool, 19>{}));
  EXPECT_EQ(off.config.fullTextLines, 200);
  EXPECT_EQ(off.config.fullTextMax, 30);
  EXPECT_EQ(off.config.fullTextDeadline.count(), 120'000);
  // A category's own key overrides the general one, here switching weather (index 18) off while
  // the others stay on. A fulltext_max of 0 is a valid value, unlike -1 in the error table below.
  const auto out = Read("[feeds]\nheadline = http://example.org/\nfulltext = on\nweather.fulltext = off\n"
                        "fulltext_lines = 50\nfulltext_max = 0\nfulltext_deadline = 2.5\n");
  ASSERT_TRUE(out.errors.empty()) << out.errors.front();
  EXPECT_TRUE(out.config.fullText[0]);
  EXPECT_FALSE(out.config.fullText[18]);
  EXPECT_EQ(out.config.fullTextLines, 50);
  EXPECT_EQ(out.config.fullTextMax, 0);
  EXPECT_EQ(out.config.fullTextDeadline.count(), 2500);
  EXPECT_TRUE(Read("[feeds]\nheadline = http://example.org/\n15.fulltext = yes\n").config.fullText[14]);
}

TEST(FeedSettings, PrivateHostsAndRangesAddUp) {
  // A repeated allow_private line adds to the earlier one instead of replacing it, and one line
  // may hold several entries.
  const auto out = Read("[feeds]\nheadline = http://example.org/\nallow_private = intranet.lan\nallow_private = 10.1.0.0/16, fd00::/8\n");
  ASSERT_TRUE(out.errors.empty()) << out.errors.front();
  // Host names compare without regard to case.
  EXPECT_TRUE(out.config.allowed.AllowsHost("INTRANET.lan"));
  EXPECT_TRUE(out.config.allowed.AllowsAddress(*IpAddress::Parse("10.1.2.3")));
  EXPECT_TRUE(out.config.allowed.AllowsAddress(*IpAddress::Parse("fd00::5")));
  EXPECT_TRUE(Read("[feeds]\nheadline = http://example.org/\n").config.allowed.Empty());
}

TEST(FeedSettings, MaxAgeForAllOrOneCategory) {
  EXPECT_EQ(Read("[feeds]\nheadline = http://example.org/\n").config.maxAge, (std::array<int, 19>{}));  // no limit
  // The technol line stands before the general one and still wins, so the order of lines does not
  // matter. An explicit 0 for category 19 lifts the general 14 days for that category alone.
  const auto out = Read("[feeds]\nheadline = http://example.org/\ntechnol.max_age = 2\nmax_age = 14\n19.max_age = 0\n");
  ASSERT_TRUE(out.errors.empty()) << out.errors.front();
  EXPECT_EQ(out.config.maxAge[0], 14);
  EXPECT_EQ(out.config.maxAge[14], 2);
  EXPECT_EQ(out.config.maxAge[18], 0);
}

TEST(FeedSettings, MinIntervalAndContact) {
  const auto out = Read("[feeds]\nheadline = http://a.example/\ntechnol = http://a.example/\ntravel = http://b.example/\n"
                        "news = http://c.example/\nmin_interval = 30\ntechnol.min_interval = 120\n11.min_interval = 0\n"
                        "contact = mailto:sysop@bbs.example.org\n");
  ASSERT_TRUE(out.errors.empty()) << out.errors.front();
  const FeedsConfig& config = out.config;
  EXPECT_EQ(config.MinIntervalFor(config.feeds[0]), 120);  // the largest of its categories
  EXPECT_EQ(config.MinIntervalFor(config.feeds[1]), 30);
  // The news feed is in category 11, whose own 0 beats the general 30.
  EXPECT_EQ(config.MinIntervalFor(config.feeds[2]), 0);
  EXPECT_EQ(config.contact, "mailto:sysop@bbs.example.org");
  EXPECT_EQ(config.hostConnections, 1);
  // The feed comes from the first text but the limits from this one, which sets none, so the
  // result is 0.
  EXPECT_EQ(Read("[feeds]\nheadline = http://a.example/\n").config.MinIntervalFor(config.feeds[0]), 0);
  // GoodContact is called directly here, so no ini parsing gets at the values first. A semicolon
  // inside an address is accepted.
  for (const char* good : {"sysop@bbs.example.org", "https://bbs.example.org/contact?x=1;y=2"}) EXPECT_TRUE(GoodContact(good)) << good;
  // Refused are empty text, spaces, line breaks that could start another header, parentheses,
  // backslashes, bytes outside ASCII, and a length of 201.
  for (const std::string& bad : std::initializer_list<std::string>{"", "a b", "x\r\nX-Evil: 1", "(me)", "back\\slash", "caf\xc3\xa9", std::string(201, 'a')}) {
    EXPECT_FALSE(GoodContact(bad)) << bad;
  }
}

TEST(FeedSettings, EveryBadLineIsAnErrorWithItsLineNumber) {
  struct Case {
    const char* text;
    // Only the start of the message, so an entry can leave out the wording it does not care about.
    const char* error;
  };
  // Many of these texts list no usable feed either, yet the message about the bad line must come
  // first. In the allow_private case the message also quotes the one entry that failed, since its
  // valid neighbour is no help in finding the mistake.
  const Case cases[] = {
      {"[feeds]\nnowhere = http://x/\n", "newsdawn.ini:2: unknown key \"nowhere\""},
      {"[feeds]\ntechnol = gopher://x/\n", "newsdawn.ini:2: bad value \"gopher://x/\" for technol"},
      {"[feeds]\ntechnol = http://\n", "newsdawn.ini:2: bad value"},
      {"[feeds]\ntechnol = http://x/a b\n", "newsdawn.ini:2: bad value"},
      {"[feeds]\ntechnol = file://host/x\n", "newsdawn.ini:2: bad value"},
      {"[feeds]\nx\n", "newsdawn.ini:2: expected key = value"},
      {"[feeds\n", "newsdawn.ini:1: a section header must be [name]"},
      {"[feeds]\nstories = 501\n", "newsdawn.ini:2: bad value \"501\" for stories"},
      {"[feeds]\nstories = 1x\n", "newsdawn.ini:2: bad value"},
      {"[feeds]\nnosuch.stories = 5\n", "newsdawn.ini:2: unknown key \"nosuch.stories\""},
      {"[feeds]\ntimeout = 0\n", "newsdawn.ini:2: bad value \"0\" for timeout"},
      {"[feeds]\ntimeout = -1\n", "newsdawn.ini:2: bad value"},
      {"[feeds]\nmax_size = 10\n", "newsdawn.ini:2: bad value \"10\" for max_size"},
      {"[feeds]\nmax_size = 2048M\n", "newsdawn.ini:2: bad value"},
      {"[feeds]\nhost_connections = 0\n", "newsdawn.ini:2: bad value"},
      {"[feeds]\nmin_interval = 10081\n", "newsdawn.ini:2: bad value \"10081\" for min_interval: minutes"},
      {"[feeds]\nnosuch.min_interval = 5\n", "newsdawn.ini:2: unknown key \"nosuch.min_interval\""},
      {"[feeds]\ncontact = me at home\n", "newsdawn.ini:2: bad value \"me at home\" for contact"},
      {"[feeds]\ntime_zone = Mars/Olympus\n", "newsdawn.ini:2: bad value \"Mars/Olympus\" for time_zone"},
      {"[feeds]\ntime_zone = ../../etc/passwd\n", "newsdawn.ini:2: bad value"},
      {"[feeds]\nfulltext = maybe\n", "newsdawn.ini:2: bad value \"maybe\" for fulltext: on or off"},
      {"[feeds]\nnosuch.fulltext = on\n", "newsdawn.ini:2: unknown key \"nosuch.fulltext\""},
      {"[feeds]\nfulltext_lines = 1\n", "newsdawn.ini:2: bad value \"1\" for fulltext_lines"},
      {"[feeds]\nfulltext_max = -1\n", "newsdawn.ini:2: bad value"},
      {"[feeds]\nfulltext_deadline = 0\n", "newsdawn.ini:2: bad value \"0\" for fulltext_deadline"},
      {"[feeds]\nallow_private = 10.0.0.0/8 http://x/\n", "newsdawn.ini:2: bad value \"10.0.0.0/8 http://x/\" for allow_private: \"http://x/\""},
      {"[feeds]\nmax_age = 1.5\n", "newsdawn.ini:2: bad value \"1.5\" for max_age: days"},
      {"[feeds]\nmax_age = 3651\n", "newsdawn.ini:2: bad value"},
      {"[feeds]\nnosuch.max_age = 3\n", "newsdawn.ini:2: unknown key \"nosuch.max_age\""},
      {"[door]\ntelnet = on\n", "newsdawn.ini: no feeds listed in [feeds]"},
  };
  for (const Case& c : cases) {
    const auto out = Read(c.text);
    // Stops before front() is called on an empty list.
    ASSERT_FALSE(out.errors.empty()) << c.text;
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(out.errors.front().rfind(c.error, 0), 0u) << c.text << " gave " << out.errors.front();
  }
}

TEST(FeedSettings, OtherSectionsProblemsAreTheirOwn) {
  // The malformed line under [door] is left out of the errors here, while the same kind of line
  // under [feeds] is reported in the table above.
  const auto out = Read("[door]\nnot a setting\n[feeds]\nsports = http://x/\n");
  EXPECT_TRUE(out.errors.empty());
}

}  // namespace
}  // namespace nd::feeds
