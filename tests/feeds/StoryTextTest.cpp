#include "feeds/StoryText.h"

#include <gtest/gtest.h>

#include "TimeZoneForTest.h"
#include "feeds/NewsFileWriter.h"

namespace nd::feeds {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(StoryText, HeadlineBylineTextLink) {
  const TimeZoneForTest utc("UTC");
  Story story;
  story.headline = "Bridge reopens";
  story.source = "City Herald";
  story.date = 1797948300;
  story.text = {{"First paragraph.", false}, {"Second\nline two", false}, {"  pre\tx", true}};
  story.link = "http://news.example/bridge";
  EXPECT_EQ(Joined(StoryLines(story)),
            "Bridge reopens\n"
            "City Herald - Tue 22 Dec 2026 14:05 UTC\n"
            "  First paragraph.\n"
            "  Second\n"
            "line two\n"
            "  pre   x\n"
            "http://news.example/bridge\n");
  story.date.reset();
  story.text.clear();
  story.link.clear();
  EXPECT_EQ(Joined(StoryLines(story)), "Bridge reopens\nCity Herald\n");
}

TEST(StoryText, WrapsAtSeventyNineAndBreaksLongWordsWithoutLosingThem) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "word" + std::to_string(i) + " ";
  const std::string url = "http://example.org/" + std::string(200, 'u') + "/end";
  text += url + " tail";
  std::vector<std::string> lines;
  WrapInto(lines, text, 2);
  std::string rejoined;
  for (const auto& line : lines) {
    EXPECT_LE(line.size(), kLineWidth) << line;
    EXPECT_NE(line.find_first_not_of(' '), std::string::npos);
    EXPECT_NE(line.back(), ' ');
    rejoined += line;
  }
  EXPECT_EQ(lines.front().substr(0, 8), "  word0 ");
  EXPECT_NE(rejoined.find(std::string(150, 'u')), std::string::npos);
  EXPECT_NE(rejoined.find("/end tail"), std::string::npos);  // the pieces of the long word, in order
  std::size_t words = 0;
  for (const auto& line : lines) words += static_cast<std::size_t>(std::count(line.begin(), line.end(), 'w'));
  EXPECT_EQ(words, 60u);
}

TEST(StoryText, NoEmptyOrBlankLineInsideAStory) {
  Story story;
  story.headline = "   ";
  story.text = {{"\n\n   \n", false}, {"a\n \nb", true}, {"\t", true}};
  for (const auto& line : StoryLines(story)) EXPECT_NE(line.find_first_not_of(' '), std::string::npos) << '"' << line << '"';
}

TEST(StoryText, NewsFileOneEmptyLineBetweenStories) {
  EXPECT_EQ(NewsFileText({{"a", "b"}, {"c"}, {"d"}}), "a\r\nb\r\n\r\nc\r\n\r\nd\r\n");
  EXPECT_EQ(NewsFileText({}), "");
}

}  // namespace
}  // namespace nd::feeds
