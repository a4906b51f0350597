#include "feeds/FeedStatus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "feeds/article/FullText.h"
#include "TimeZoneForTest.h"

namespace nd::feeds {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(NEWSDAWN_SOURCE_DIR) / "tests" / "fixtures" / "feeds";
constexpr std::int64_t kMidnight = 1798761600;  // Fri 1 Jan 2027 00:00 UTC

class Status : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("newsdawn-status-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::copy_file(kFixtures / "rss2.xml", dir_ / "good.xml");
    std::filesystem::copy_file(kFixtures / "rss2.xml", dir_ / "flaky.xml");
    std::ofstream(dir_ / "newsdawn.ini") << "[feeds]\ntime_zone = UTC\n"
                                         << "technol = file://" << (dir_ / "good.xml").string() << "\n"
                                         << "news = file://" << (dir_ / "flaky.xml").string() << "\n"
                                         << "15 = file://" << (dir_ / "flaky.xml").string() << "\n"
                                         << "weather = file://" << (dir_ / "missing.xml").string() << "\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  int Run(std::int64_t now, std::string* out, bool status) {
    RunOptions options;
    options.folder = dir_;
    options.now = now;
    std::ostringstream o, e;
    const int code = status ? ShowStatus(options, o, e) : RunFeeds(options, o, e);
    *out = o.str() + e.str();
    return code;
  }

  std::filesystem::path dir_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A day of hourly runs by a clock the test sets: one feed always good, one that broke at 20:00, one
// that never was; then what --status says at midnight, fetching nothing.
TEST_F(Status, ADayOfRunsAsTheSysopSeesIt) {
  std::string text;
  ASSERT_EQ(Run(kMidnight, &text, true), 0) << text;  // before any run: every feed new
  EXPECT_NE(text.find("new      weather  file://"), std::string::npos) << text;
  EXPECT_NE(text.find("last read never  last failed never  no stories  asked at the next run"), std::string::npos) << text;
  EXPECT_NE(text.find("articles: none cached"), std::string::npos) << text;
  for (int hour = 0; hour < 24; ++hour) {
    if (hour == 20) std::ofstream(dir_ / "flaky.xml") << "<rss version=\"2.0\"><channel><title>Cut</title>";
    EXPECT_EQ(Run(kMidnight + hour * 3600 + 60, &text, false), 1) << text;
  }
  ArticleCache cache;
  cache["http://a.example/1"] = {{{"Text.", false}}, kMidnight + 3600};
  cache["http://a.example/2"] = {{}, kMidnight + 7200};
  std::ofstream(dir_ / kArticleCacheName) << ArticleCacheText(cache);
  const auto cacheBytes = std::filesystem::file_size(dir_ / kArticleCacheName);

  ASSERT_EQ(Run(kMidnight + 86400, &text, true), 1) << text;  // some feed failing
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u) << text;
  const std::string file = "file://" + dir_.string();
  EXPECT_EQ(lines[0], "ok       technol  " + file + "/good.xml  last read Fri 1 Jan 2027 23:01 UTC  last failed never  5 stories"
                      "  asked at the next run");
  EXPECT_EQ(lines[1], "failing  news,technol  " + file + "/flaky.xml  last read Fri 1 Jan 2027 19:01 UTC  last failed Fri 1 Jan "
                      "2027 23:01 UTC: cut off: it ends before its closing </rss>  5 stories  asked at the next run");
  EXPECT_EQ(lines[2].substr(0, 24 + file.size()), "failing  weather  " + file + "/missi");
  EXPECT_NE(lines[2].find("last read never  last failed Fri 1 Jan 2027 23:01 UTC: "), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("  no stories  asked at the next run"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "articles: 2 pages in newsdawn-feeds.articles (" + std::to_string(cacheBytes) +
                          " bytes), the oldest last wanted Fri 1 Jan 2027 01:00 UTC");
}

// When a network feed is asked next follows how it is asked: its server's wait or the back-off, the
// least time between two requests, or never once it is gone; the sysop's own file every run.
TEST(StatusLine, SaysWhenTheFeedIsAskedNext) {
  constexpr std::int64_t kNow = kMidnight + 3600;
  struct Case {
    const char* what;
    std::string url;
    FeedAsking asking;
    std::int64_t minInterval;
    std::string asked;
  };
  const std::vector<Case> cases = {
      {"due", "http://a.example/", {kNow - 7200, 0, 0, false, {}, false}, 0, "asked at the next run"},
      {"its server's wait", "http://a.example/", {kNow - 60, kNow + 1800, 1, false, {}, false}, 0,
       "asked at the first run after Fri 1 Jan 2027 01:30 UTC"},
      {"min_interval", "http://a.example/", {kNow - 60, 0, 0, false, {}, false}, 3000,
       "asked at the first run after Fri 1 Jan 2027 01:49 UTC"},
      {"gone", "http://a.example/", {kNow - 60, 0, 0, true, {}, false}, 0, "asked never: it is gone (410)"},
      {"a file is read every run", "file:///srv/news.xml", {kNow - 60, kNow + 1800, 1, false, {}, false}, 3000,
       "asked at the next run"},
  };
  const TimeZoneForTest utc("UTC");
  for (const Case& c : cases) {
    FeedSource feed{c.url, {0}, 1};
    FeedMemory memory;
    memory.asking = c.asking;
    const std::string line = StatusLine(feed, &memory, kNow, c.minInterval);
    EXPECT_NE(line.find(c.asked), std::string::npos) << c.what << ": " << line;
  }
}

}  // namespace
}  // namespace nd::feeds
