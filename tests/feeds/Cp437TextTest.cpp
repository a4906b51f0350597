#include "feeds/Cp437Text.h"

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
      {"\u263a\u2660", "??"},  // glyphs code page 437 shows only at control bytes
      {"bad \xff byte", "bad ? byte"},
      {"\U0001F600", "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToCp437(c.utf8), c.cp437) << c.utf8;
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
