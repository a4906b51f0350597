#include "feeds/board/StoryText.h"

#include <gtest/gtest.h>

#include "TimeZoneForTest.h"
#include "feeds/board/NewsFileWriter.h"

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
            "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\n"
            "City Herald - Tue 22 Dec 2026 14:05 UTC\n"
            "  First paragraph.\n"
            "  Second\n"
            "line two\n"
            "  pre   x\n"
            "http://news.example/bridge\n");
  story.date.reset();
  story.text.clear();
  story.link.clear();
  story.author = "Ana Ruiz";
  EXPECT_EQ(Joined(StoryLines(story)), "Bridge reopens\n" + std::string(14, kRule) + "\nCity Herald - Ana Ruiz\n");
}

// A headline of two lines gets a rule as long as the longer; one made of blanks gets none.
TEST(StoryText, RuleAsLongAsTheHeadline) {
  Story story;
  story.headline = std::string(70, 'a') + " " + std::string(30, 'b');
  story.source = "S";
  EXPECT_EQ(Joined(StoryLines(story)), std::string(70, 'a') + "\n" + std::string(30, 'b') + "\n" +
                                           std::string(70, kRule) + "\nS\n");
  story.headline = "   ";
  EXPECT_EQ(Joined(StoryLines(story)), "S\n");
}

// Headings are upper-case lines; a table that fits is laid out in columns, a wider one keeps two
// blanks between cells and indents the rest of a row.
TEST(StoryText, HeadingsAndTables) {
  Story story;
  story.headline = "H";
  story.text = {{"Stra\u00dfe und caf\u00e9", false, true, false},
                {"Year\tRent", false, false, true},
                {"2025\t\u20ac1,200 a month", false, false, true},
                {"\tonly the second", false, false, true},
                {"After.", false}};
  EXPECT_EQ(Joined(StoryLines(story)),
            "H\n\xCD\n"
            "  STRASSE UND CAF\x90\n"
            "Year  Rent\n"
            "2025  EUR1,200 a month\n"
            "      only the second\n"
            "  After.\n");
  const std::string wide(50, 'w');
  story.text = {{"a\t" + wide, false, false, true}, {wide + "\tb\t" + wide, false, false, true}};
  EXPECT_EQ(Joined(StoryLines(story)),
            "H\n\xCD\n"
            "a  " + wide + "\n" +
            wide + "  b\n    " + wide + "\n");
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
