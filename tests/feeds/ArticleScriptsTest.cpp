// The extraction's counts in scripts other than Latin: words and length where words run together,
// commas and sentence ends of every script.
#include <gtest/gtest.h>

#include <string>

#include "feeds/article/ArticleExtract.h"
#include "JoinedText.h"
#include "feeds/article/TextCount.h"

namespace nd::feeds {
namespace {

TEST(ArticleScripts, WordsLengthCommasAndStops) {
  struct Case {
    const char* text;
    std::size_t chars, commas, words, stops;
  };
  const Case cases[] = {
      {"one, two  three", 12, 1, 3, 0},
      {"caf\u00e9 \u00a0x", 6, 0, 2, 0},  // a no-break space is no blank here: Tidy makes it one
      // Han weighs three, kana two; each is a word, and a Latin word beside them one.
      {"\u6771\u4eac\u3067\u3001Tokyo\u3002", 3 + 3 + 2 + 1 + 5 + 1, 1, 4, 1},
      {"\u4e2d\u6587\uff0c\u597d\uff01", 3 + 3 + 1 + 3 + 1, 1, 3, 1},
      // Thai letters weigh one each but are words each, as the text has no spaces between them.
      {"\u0e20\u0e32\u0e29\u0e32 \u0e44\u0e17\u0e22", 7, 0, 7, 0},
      // The Arabic comma and question mark, the Urdu full stop, the Devanagari danda.
      {"\u0645\u0631\u062d\u0628\u0627\u060c \u0643\u064a\u0641\u061f", 10, 1, 2, 1},
      {"\u06a9\u06cc\u0627\u06d4 \u0939\u093e\u0901\u0964 \u0965", 9, 0, 3, 3},
      // Myanmar's comma and full stop among its letters, each a word as they are.
      {"\u1019\u1004\u103a\u104a\u1002\u102b\u104b", 7, 1, 7, 1},
  };
  for (const Case& c : cases) {
    const extraction::TextCount t = extraction::CountText(c.text);
    EXPECT_EQ(t.chars, c.chars) << c.text;
    EXPECT_EQ(t.commas, c.commas) << c.text;
    EXPECT_EQ(t.words, c.words) << c.text;
    EXPECT_EQ(t.stops, c.stops) << c.text;
  }
  // A word cut between two text runs counts once; words are what the full-text round compares.
  extraction::TextCount t;
  extraction::CountText("hal", t);
  extraction::CountText("f and", t);
  EXPECT_EQ(t.words, 2u);
  EXPECT_EQ(WordCount({{"\u6771\u4eac\u90fd", false}, {"two words", false}}), 5u);
}

// A story in Chinese or Japanese is judged by the same thresholds as one in English: its length,
// its short paragraphs and its short blocks are weighed as the English ones are.
TEST(ArticleScripts, ShortStoriesParagraphsAndBlocksCountInEveryScript) {
  // Four sentences, 84 characters: as long as 200 Latin letters, more than a couple of sentences.
  const std::string first =
      "\u5e02\u306f\u4e00\u65e5\u3001\u99c5\u524d\u306e\u518d\u958b\u767a\u8a08\u753b\u3092\u767a\u8868\u3057\u305f\u3002"
      "\u8a08\u753b\u306b\u306f\u65b0\u3057\u3044\u56f3\u66f8\u9928\u3068\u5e83\u5834\u304c\u542b\u307e\u308c\u308b\u3002"
      "\u5de5\u4e8b\u306f\u6765\u5e74\u306e\u6625\u306b\u59cb\u307e\u308a\u3001\u4e09\u5e74\u5f8c\u306b\u7d42\u308f\u308b\u4e88\u5b9a\u3060\u3002"
      "\u5b8c\u6210\u3059\u308c\u3070\u3001\u99c5\u306e\u5468\u308a\u306f\u5927\u304d\u304f\u5909\u308f\u308b\u3053\u3068\u306b\u306a\u308b\u3002";
  EXPECT_EQ(Joined(ExtractArticle("<html><body><nav><a href=/>\u30db\u30fc\u30e0</a></nav><article><p>" + first +
                                  "</p></article></body></html>")),
            first);

  const std::string second =
      "\u5e02\u9577\u306f\u300c\u753a\u306e\u9854\u304c\u5909\u308f\u308b\u300d\u3068\u8a71\u3057\u3001\u5e02\u6c11\u306e\u610f\u898b\u3092\u805e\u304f"
      "\u8aac\u660e\u4f1a\u3092\u958b\u304f\u3053\u3068\u3092\u6c7a\u3081\u305f\u3002\u8cbb\u7528\u306f\u7d04\u4e09\u5341\u5104\u5186\u3067\u3001"
      "\u56fd\u306e\u88dc\u52a9\u91d1\u3082\u4f7f\u3046\u3068\u3044\u3046\u3002\u53cd\u5bfe\u3059\u308b\u58f0\u3082\u3042\u308a\u3001\u8b70\u8ad6\u306f"
      "\u3053\u308c\u304b\u3089\u3082\u7d9a\u304d\u305d\u3046\u3060\u3002";
  struct Case {
    const char* why;
    std::string inside, after, kept;
  };
  const Case cases[] = {
      // A short paragraph beside the story ends a sentence with its own full stop, of any script.
      {"ideographic full stop", "", "<p>\u4ee5\u4e0a\u3067\u3059\u3002</p>", "\u4ee5\u4e0a\u3067\u3059\u3002"},
      {"Devanagari danda", "", "<p>\u092f\u0939 \u0905\u0902\u0924 \u0939\u0948\u0964</p>",
       "\u092f\u0939 \u0905\u0902\u0924 \u0939\u0948\u0964"},
      {"Arabic question mark", "", "<p>\u0647\u0644 \u0647\u0630\u0627 \u0647\u0648 \u0627\u0644\u0646\u0647\u0627\u064a\u0629\u061f</p>",
       "\u0647\u0644 \u0647\u0630\u0627 \u0647\u0648 \u0627\u0644\u0646\u0647\u0627\u064a\u0629\u061f"},
      // A block of one short sentence in the story is no empty box: its twelve characters weigh
      // what 28 Latin letters do.
      {"short block", "<div>\u8aac\u660e\u4f1a\u306f\u4e94\u6708\u306b\u958b\u304b\u308c\u308b</div>", "",
       "\u8aac\u660e\u4f1a\u306f\u4e94\u6708\u306b\u958b\u304b\u308c\u308b"},
  };
  for (const Case& c : cases) {
    const std::string page = "<html><body><div><div class=text><p>" + first + "</p>" + c.inside + "<p>" + second +
                             "</p></div>" + c.after + "</div><div><a href=/a>\u30ea\u30f3\u30af</a></div></body></html>";
    const std::string joined = Joined(ExtractArticle(page));
    const std::string want = c.inside.empty() ? first + "|" + second + "|" + c.kept : first + "|" + c.kept + "|" + second;
    EXPECT_EQ(joined, want) << c.why;
  }
}

}  // namespace
}  // namespace nd::feeds
