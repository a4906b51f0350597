#include "feeds/article/FullText.h"

#include <gtest/gtest.h>

#include <tuple>

#include <string>

#include "feeds/board/StoryText.h"

namespace nd::feeds {
namespace {

std::vector<Paragraph> Words(std::size_t n, const std::string& end = ".") {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += (i ? " " : "") + std::string("word");
  return {{text + end, false}};
}

// A text of `n` Han characters and a full stop, with no space: `n` words.
std::vector<Paragraph> HanWords(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "\u65b0";
  return {{text + "\u3002", false}};
}

TEST(FullText, WhatCountsAsOnlyASummary) {
  struct Case {
    std::vector<Paragraph> text;
    bool summary;
  };
  const Case cases[] = {
      {{}, true},
      {Words(79), true},
      {Words(80), false},
      {Words(200, " ..."), true},
      {Words(200, "\u2026"), true},
      {Words(200, " [\u2026]"), true},
      {Words(200, " Read more \u00bb"), true},
      {Words(200, " Continue reading \u2192"), true},
      {Words(200, " (more...)"), true},
      {Words(200, ". Read the full story."), true},
      {Words(200, " evermore."), false},
      {Words(200, " and no more."), true},
      {HanWords(79), true},
      {HanWords(80), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OnlyASummary(c.text), c.summary) << (c.text.empty() ? "" : c.text.back().text.substr(c.text.back().text.size() - 20));
  }
}

TEST(FullText, CacheRoundTripNewestFirstAndBounded) {
  ArticleCache cache;
  cache["http://a.example/1"] = {
      {{"one\\ two\ttab", false}, {"  pre\n  lines", true}, {"Heading", false, true}, {"a\tb", false, false, true}}, 100};
  cache["http://a.example/none"] = {{}, 50};
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(kArticleCacheSize); ++i) {
    cache["http://b.example/" + std::to_string(i)] = {{{"text", false}}, 10 + i};
  }
  bool damaged = true;
  const ArticleCache back = ParseArticleCache(ArticleCacheText(cache), &damaged);
  EXPECT_FALSE(damaged);
  ASSERT_EQ(back.size(), kArticleCacheSize);
  // The most recently used stay; the oldest leave.
  EXPECT_EQ(back.at("http://a.example/1").used, 100);
  ASSERT_EQ(back.at("http://a.example/1").text.size(), 4u);
  EXPECT_EQ(back.at("http://a.example/1").text[0].text, "one\\ two\ttab");
  EXPECT_TRUE(back.at("http://a.example/1").text[1].pre);
  EXPECT_EQ(back.at("http://a.example/1").text[1].text, "  pre\n  lines");
  const auto& heading = back.at("http://a.example/1").text[2];
  const auto& row = back.at("http://a.example/1").text[3];
  EXPECT_EQ(std::tuple(heading.text, heading.pre, heading.heading, heading.row), std::tuple("Heading", false, true, false));
  EXPECT_EQ(std::tuple(row.text, row.pre, row.heading, row.row), std::tuple("a\tb", false, false, true));
  EXPECT_TRUE(back.at("http://a.example/none").text.empty());
  EXPECT_EQ(back.count("http://b.example/0") + back.count("http://b.example/1"), 0u);  // the two oldest
  EXPECT_EQ(back.count("http://b.example/2"), 1u);

  const std::string good = ArticleCacheText({{"http://x/", {{{"kept", false}}, 5}}});
  for (const std::string& text : {std::string("something else\n"), good + "article\thttp://y/\npara\tcut",
                                  good + "article\thttp://y/\nused\tsoon\nend\n", good + "para\toutside\n"}) {
    damaged = false;
    const ArticleCache partial = ParseArticleCache(text, &damaged);
    EXPECT_TRUE(damaged) << text;
    EXPECT_LE(partial.size(), 1u);
  }
  damaged = true;
  EXPECT_TRUE(ParseArticleCache("", &damaged).empty());
  EXPECT_FALSE(damaged);
}

std::vector<std::string> Texts(const std::vector<Paragraph>& text) {
  std::vector<std::string> out;
  for (const Paragraph& p : text) out.push_back(p.text);
  return out;
}

TEST(FullText, CutAtAParagraphsEndWithinTheLines) {
  // Five paragraphs of three lines each, each its own.
  std::vector<Paragraph> text;
  for (int i = 0; i < 5; ++i) text.push_back(Words(40, " " + std::to_string(i) + ".")[0]);
  Story one;
  one.text = {text[0]};
  ASSERT_EQ(StoryLines(one).size(), 3u);
  EXPECT_EQ(Texts(CutToLines(text, 15)), Texts(text));  // fits exactly: as it is, every paragraph
  EXPECT_EQ(Texts(CutToLines(text, 16)), Texts(text));
  const auto cut = CutToLines(text, 14);
  ASSERT_EQ(cut.size(), 5u);  // four paragraphs and the line that says so
  EXPECT_EQ(cut.back().text, "(The article goes on at the link below.)");
  EXPECT_EQ(Texts(cut).at(3), text[3].text);
  Story cutStory;
  cutStory.text = cut;
  EXPECT_LE(StoryLines(cutStory).size(), 14u);
  EXPECT_TRUE(CutToLines(text, 3).empty());  // not even one paragraph and the note
}

}  // namespace
}  // namespace nd::feeds
