#include "feeds/text/Cp437Text.h"

#include <gtest/gtest.h>

namespace nd::feeds {
namespace {

TEST(Cp437Text, CharactersBytesAndTransliteration) {
  struct Case {
    const char* utf8;
    const char* cp437;
  };
  const Case cases[] = {
      {"plain ASCII ~", "plain ASCII ~"},
      {"caf\u00e9 ni\u00f1o Stra\u00dfe \u00c4\u00d6\u00dc", "caf\x82 ni\xa4o Stra\xe1" "e \x8e\x99\x9a"},
      {"\u2554\u2550\u2557 \u2591\u2588 \u03c0 \u00b0 \u00bd \u00a3", "\xc9\xcd\xbb \xb0\xdb \xe3 \xf8 \xab \x9c"},
      {"\u2018a\u2019 \u201cb\u201d \u201ec\u201f", "'a' \"b\" \"c\""},
      {"a\u2013b\u2014c\u2212d", "a-b-c-d"},
      {"wait\u2026", "wait..."},
      {"non\u00a0breaking\u2009thin", "non breaking thin"},
      {"soft\u00adhy\u200bphen\u200d\ufeff", "softhyphen"},
      {"\u20ac5", "EUR5"},
      {"\u041c\u043e\u0441\u043a\u0432\u0430", "Moskva"},
      {"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1", "Kalem\x82ra"},  // a Greek word whole, not mixed
      {"\u65e5\u672c", "r\x8d ben"},  // Any-Latin's pinyin, its accent kept where code page 437 has it
      {"e\u0301", "\x82"},  // composed first
      {"tab\there", "tab here"},
      {"esc\x1b[31mred\x1a\x7f\x01" "end", "esc[31mredend"},
      {"\xc2\x85\xc2\x93x\xc2\x94", "...\"x\""},  // C1 controls are windows-1252 bytes gone wrong
      {"bad \xff byte", "bad ? byte"},
      // Controls and tabs just before the first other character, which the ASCII run stops short of.
      {"a\t\u00e9", "a \x82"},
      {"\x01\u00e9\tx\x02\u03c0", "\x82 x\xe3"},
      {"x\x01" "e\u0301", "x\x82"},
      {"\t" "e\u0301 ok", " \x82 ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToCp437(c.utf8), c.cp437) << c.utf8;
}

// Short texts are remembered whole: the second time gives what the first did, whatever came before.
TEST(Cp437Text, ShortTextsTheSameTheSecondTime) {
  for (const char* utf8 : {"\u03b6", "a\u03b6", " \u2600\ufe0f x", "\u2600\ufe0f x", "e\u0301\u03b6", "\u041c"}) {
    const std::string first = ToCp437(utf8);
    EXPECT_EQ(ToCp437(utf8), first) << utf8;
    EXPECT_EQ(ToCp437(std::string(utf8) + std::string(30, 'y')).substr(0, first.size()), first) << utf8;
  }
}

// Emoji and other pictures have no letter to stand for them: they are left out, and so is the blank
// that would be left doubled. Letters no transliteration knows still show as "?".
TEST(Cp437Text, PictographsLeftOutLettersKeepTheirMark) {
  struct Case {
    const char* utf8;
    const char* cp437;
  };
  const Case cases[] = {
      {"Sunny \u2600\ufe0f today", "Sunny today"},
      {"\U0001F44D\U0001F3FD Great news", "Great news"},
      {"Flags \U0001F1EB\U0001F1F7 and \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F here",
       "Flags and here"},
      {"A family \U0001F468\u200D\U0001F469\u200D\U0001F467 trip", "A family trip"},
      {"Dial 1\ufe0f\u20e3 now", "Dial 1 now"},
      {"Sun\u2600day \u263a\u2660 \U0001F600", "Sunday "},
      {"\u00a9 2026 \u00ae \u2122 \u2194", "(C) 2026 (R) TM <->"},  // pictographs with an ASCII form
      {"\U00013000 \U00010000 \u2460", "? ? ?"},  // hieroglyph, Linear B, a circled digit: no Latin form
      {"\u0391\U00013000\u03b2\U00010000", "A?b?"},
      {"x\u0301\u0316\u0361 t\u0338\u0322h\u0337e", "x the"},  // marks no letter took in
  };
  for (const Case& c : cases) EXPECT_EQ(ToCp437(c.utf8), c.cp437) << c.utf8;
}

// Long runs of one script, and a letter under thousands of marks, give what short ones give: the
// text is cut into pieces for transliteration and composing, at no cost to the result.
TEST(Cp437Text, LongRunsAsShortOnes) {
  std::string cyrillic, marks = "e";
  for (int n = 0; n < 2000; ++n) cyrillic += "\u041c\u043e\u0441\u043a\u0432\u0430";
  for (int n = 0; n < 5000; ++n) marks += "\u0301\u0316";
  std::string moskva;
  for (int n = 0; n < 2000; ++n) moskva += "Moskva";
  EXPECT_TRUE(ToCp437(cyrillic) == moskva);
  EXPECT_EQ(ToCp437(marks + " end"), "\x82 end");
}

TEST(Cp437Text, NoByteTheViewerWouldMisread) {
  std::string all;
  for (char32_t cp = 1; cp < 0x3000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x80) {
      all.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      all.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      all.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      all.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      all.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      all.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  for (unsigned char b : ToCp437(all)) {
    EXPECT_TRUE(b >= 0x20 && b != 0x7F && b != 0xFF) << static_cast<int>(b);
  }
}

}  // namespace
}  // namespace nd::feeds
