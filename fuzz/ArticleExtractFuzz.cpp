// The article extraction on arbitrary bytes: the page's decoding (byte 0 picks the answer's charset)
// and the extraction. Besides faults: the article is valid UTF-8 without control characters but line
// breaks (and the tabs between a table row's cells), and through the text step it keeps the news-file rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "StoryRules.h"
#include "feeds/article/ArticleExtract.h"
#include "feeds/text/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const charsets[] = {"", "utf-8", "windows-1252", "shift_jis"};
  const std::string_view page(reinterpret_cast<const char*>(data) + 1, size - 1);
  const nd::feeds::Article article = nd::feeds::ExtractArticle(nd::feeds::PageToUtf8(page, charsets[data[0] % 4]));
  for (const nd::feeds::Paragraph& p : article.paragraphs) {
    if (p.text.empty()) nd::fuzz::Broken("an empty paragraph");
    for (std::size_t at = 0; at < p.text.size();) {
      const std::size_t from = at;
      const char32_t cp = nd::feeds::NextCodePoint(p.text, at);
      if (cp == 0xFFFD && at == from + 1 && p.text.compare(from, 3, "\xEF\xBF\xBD") != 0) nd::fuzz::Broken("invalid UTF-8");
      // A table's row keeps its cells apart by tabs.
      if ((cp < 0x20 && cp != '\n' && !(cp == '\t' && p.row)) || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
        nd::fuzz::Broken("a control character");
      }
    }
  }
  if (!article.paragraphs.empty()) {
    nd::feeds::Story story;
    story.headline = article.title.empty() ? "Headline" : article.title;
    story.text = article.paragraphs;
    nd::fuzz::CheckStory(nd::feeds::StoryLines(story));
  }
  return 0;
}
