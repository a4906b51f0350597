#include "feeds/board/FeedState.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "feeds/board/NewsFileWriter.h"

namespace nd::feeds {
namespace {

TEST(FeedState, RoundTripKeepsEverything) {
  FeedStates states;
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
  m.health = {1'800'000'000, 1'800'000'100, "HTTP 503\tService\nUnavailable", "http://a.example/found\tfeed"};
  states["file:///b"];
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
  EXPECT_EQ(b.health.lastSuccess, m.health.lastSuccess);
  EXPECT_EQ(b.health.lastFailure, m.health.lastFailure);
  EXPECT_EQ(b.health.failure, m.health.failure);
  EXPECT_EQ(b.health.found, m.health.found);
  EXPECT_TRUE(back.at("file:///b").health.Empty());
}

TEST(FeedState, HowAFeedIsAskedIsKept) {
  FeedStates states;
  FeedAsking& a = states["http://a.example/"].asking;
  a = {1'800'000'000, 1'800'000'900, 3, true, "https://b.example/feed\tx", true};
  states["http://c.example/"];
  const std::string text = StateText(states);
  // Keys of small letters only: a reader that does not know them passes over them.
  EXPECT_NE(text.find("\nretryafter\t1800000900\n"), std::string::npos) << text;
  bool damaged = true;
  const FeedStates back = ParseState(text, &damaged);
  EXPECT_FALSE(damaged);
  const FeedAsking& b = back.at("http://a.example/").asking;
  EXPECT_EQ(b.askedAt, a.askedAt);
  EXPECT_EQ(b.retryAfter, a.retryAfter);
  EXPECT_EQ(b.failures, 3);
  EXPECT_TRUE(b.gone);
  EXPECT_EQ(b.movedTo, a.movedTo);
  EXPECT_TRUE(b.movedPrivate);
  const FeedAsking& none = back.at("http://c.example/").asking;
  EXPECT_EQ(none.askedAt, 0);
  EXPECT_FALSE(none.gone || none.movedPrivate || !none.movedTo.empty());
  EXPECT_NE(StateText(back).find("\nfailures\t3\n"), std::string::npos);
}

TEST(FeedState, NextAskWeighsTheWaitTheIntervalAndGone) {
  constexpr std::int64_t now = 1'800'000'000;
  struct Case {
    FeedAsking asking;
    std::int64_t minInterval;
    std::optional<std::int64_t> next;
  };
  const Case cases[] = {
      {{}, 3600, now},                                       // never asked
      {{now - 100, 0, 0, false, {}, false}, 0, now},         // no interval
      {{now - 100, 0, 0, false, {}, false}, 3600, now + 3500},
      {{now - 100, now + 50, 1, false, {}, false}, 0, now + 50},
      {{now - 100, now + 9000, 2, false, {}, false}, 3600, now + 9000},
      {{now - 100, now - 10, 2, false, {}, false}, 0, now},  // the wait is over
      {{now + 500, 0, 0, false, {}, false}, 3600, now},      // asked "later": the clock was set back
      {{0, now + 10 * kMaxRetryWait, 1, false, {}, false}, 0, now + kMaxRetryWait},
      {{now - 100, 0, 0, true, {}, false}, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NextAsk(c.asking, c.minInterval, now), c.next) << c.asking.askedAt << " " << c.asking.retryAfter;
  const std::pair<int, std::int64_t> backOff[] = {{0, 0}, {1, 900}, {2, 1800}, {3, 3600}, {7, 57600}, {8, 86400}, {40, 86400}};
  for (const auto& [failures, seconds] : backOff) EXPECT_EQ(BackOffSeconds(failures), seconds) << failures;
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

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/newsdawn-state-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The text as the state file, read back as a run reads it; the same as ParseState gives.
  FeedStates Load(const std::string& text, bool* damaged) {
    EXPECT_EQ(ReplaceFile(dir_, kStateFileName, text), "");
    bool parsedDamaged = false;
    const FeedStates parsed = ParseState(text, &parsedDamaged);
    FeedStates loaded = LoadState(dir_, damaged);
    EXPECT_EQ(*damaged, parsedDamaged);
    EXPECT_EQ(loaded.size(), parsed.size());
    return loaded;
  }
  std::filesystem::path dir_;
};

FeedItem Story(std::size_t n, std::size_t textSize) {
  FeedItem item;
  item.title = "story " + std::to_string(n);
  item.guid = "g" + std::to_string(n);
  item.content = std::string(textSize, static_cast<char>('a' + n % 26));
  item.order = n;
  return item;
}

// However much a feed holds, the state the tool writes is one it reads: a feed keeps its first stories
// (the newest) up to its part of the file, the same ones a run keeps of it.
TEST_F(StateFile, AFeedKeepsWhatFitsAndTheStateReadsBack) {
  FeedStates states;
  FeedMemory& big = states["http://big.example/"];
  big.etag = "\"e\"";
  for (std::size_t n = 0; n < 24; ++n) big.feed.items.push_back(Story(n, 1024 * 1024));
  states["http://small.example/"].feed.items = {Story(1, 10)};
  ASSERT_EQ(ReplaceFileAsWritten(dir_, kStateFileName, [&](const TextOut& out) { WriteState(states, out); }), "");
  EXPECT_LE(std::filesystem::file_size(dir_ / kStateFileName), 24u * 1024 * 1024);
  bool damaged = true;
  const FeedStates back = LoadState(dir_, &damaged);
  EXPECT_FALSE(damaged);
  ASSERT_EQ(back.size(), 2u);
  const auto& kept = back.at("http://big.example/").feed.items;
  EXPECT_GT(kept.size(), 8u);
  EXPECT_LT(kept.size(), 24u);
  EXPECT_EQ(kept.back().title, "story " + std::to_string(kept.size() - 1));
  EXPECT_EQ(back.at("http://big.example/").etag, "\"e\"");
  FitForState("http://big.example/", big);
  EXPECT_EQ(big.feed.items.size(), kept.size());
  EXPECT_EQ(back.at("http://small.example/").feed.items.size(), 1u);
}

// A damaged feed is lost alone: the feeds before and after it are read.
TEST_F(StateFile, DamageLosesOnlyTheFeedItIsIn) {
  FeedStates states;
  for (const char* url : {"http://a/", "http://b/", "http://c/"}) {
    states[url].etag = url;
    states[url].feed.items = {Story(1, 100'000), Story(2, 70'000)};  // lines across the reader's pieces
  }
  const std::string text = StateText(states);
  const auto bStart = text.find("feed\thttp://b/\n");
  const auto cStart = text.find("feed\thttp://c/\n");
  ASSERT_NE(cStart, std::string::npos);
  const std::string bBlock = text.substr(bStart, cStart - bStart);
  auto withB = [&](const std::string& block) { return text.substr(0, bStart) + block + text.substr(cStart); };
  struct Case {
    const char* what;
    std::string text;
    bool lost;
  };
  const Case cases[] = {
      {"a bad number", withB("feed\thttp://b/\nitem\th\tx\ndate\tsoon\nend\n"), true},
      {"a line of no key", withB(bBlock.substr(0, bBlock.size() - 4) + "!!\nend\n"), true},
      {"a field before any item", withB("feed\thttp://b/\nlink\tx\nend\n"), true},
      {"cut off before its end", withB(bBlock.substr(0, bBlock.size() / 2) + "\n"), true},
      {"past a feed's size", withB("feed\thttp://b/\nitem\th\t" + std::string(kMaxFeedState, 'x') + "\nend\n"), true},
      {"a failure without its reason", withB("feed\thttp://b/\nfailure\t17\nend\n"), true},
      {"a later version's field", withB("feed\thttp://b/\nitem\th\tx\nseen\t17\nend\n"), false},
  };
  for (const Case& c : cases) {
    bool damaged = !c.lost;
    const FeedStates back = Load(c.text, &damaged);
    EXPECT_EQ(damaged, c.lost) << c.what;
    EXPECT_EQ(back.size(), c.lost ? 2u : 3u) << c.what;
    EXPECT_TRUE(back.contains("http://a/") && back.contains("http://c/")) << c.what;
    if (back.contains("http://c/")) {
      EXPECT_EQ(back.at("http://c/").feed.items.size(), 2u) << c.what;
    }
  }
  bool damaged = true;
  EXPECT_EQ(Load(text, &damaged).size(), 3u);
  EXPECT_FALSE(damaged);
}

}  // namespace
}  // namespace nd::feeds
