#include "setup/AnswerLine.h"

#include <gtest/gtest.h>

#include <string>

namespace nd::setup {
namespace {

void Type(AnswerLine& line, const std::string& bytes) {
  for (char byte : bytes) line.Add(byte);
}

TEST(AnswerLine, HoldsAtMost126Characters) {
  AnswerLine line;
  Type(line, std::string(126, 'a'));
  EXPECT_FALSE(line.Add('b'));
  EXPECT_EQ(line.Text(), std::string(126, 'a'));

  // Room made by removing one character takes the next one.
  EXPECT_TRUE(line.RemoveLast());
  EXPECT_TRUE(line.Add('c'));
  EXPECT_EQ(line.Text(), std::string(125, 'a') + "c");
}

TEST(AnswerLine, Utf8SequenceIsOneCharacter) {
  AnswerLine line;
  Type(line, std::string(124, 'a'));
  Type(line, "\xC3\xA9\xE2\x82\xAC");  // "é€": two characters of five bytes fill the answer
  EXPECT_FALSE(line.Add('x'));
  EXPECT_EQ(line.Text(), std::string(124, 'a') + "\xC3\xA9\xE2\x82\xAC");

  ASSERT_TRUE(line.RemoveLast());
  EXPECT_EQ(line.Text(), std::string(124, 'a') + "\xC3\xA9");
  ASSERT_TRUE(line.RemoveLast());
  EXPECT_EQ(line.Text(), std::string(124, 'a'));
}

TEST(AnswerLine, CharacterThatDoesNotFitIsRefusedWhole) {
  AnswerLine line;
  Type(line, std::string(126, 'a'));
  EXPECT_FALSE(line.Add('\xC3'));
  EXPECT_FALSE(line.Add('\xA9'));
  EXPECT_EQ(line.Text(), std::string(126, 'a'));
}

// A byte from 128 up that does not continue a UTF-8 sequence is a character of its own, as it is
// on a terminal with a single-byte character set.
TEST(AnswerLine, StrayHighBytesAreCharactersOfTheirOwn) {
  AnswerLine line;
  Type(line, "a\xA9\x82");
  line.RemoveLast();
  EXPECT_EQ(line.Text(), "a\xA9");
  line.RemoveLast();
  EXPECT_EQ(line.Text(), "a");
}

TEST(AnswerLine, RemovingFromEmptyLineDoesNothing) {
  AnswerLine line;
  EXPECT_FALSE(line.RemoveLast());
  EXPECT_EQ(line.Text(), "");
}

}  // namespace
}  // namespace nd::setup
