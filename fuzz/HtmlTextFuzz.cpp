// HTML (or plain text) to a story's lines on arbitrary bytes. Byte 0: bit 0 reads the rest as plain
// text, bit 1 also uses it as the headline and link, bit 2 takes the teaser off the text. Besides faults: every line keeps the news-file
// rules (79 columns, no empty or blank line, no control byte).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "StoryRules.h"
#include "feeds/text/HtmlText.h"
#include "feeds/text/Teaser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  nd::feeds::Story story;
  story.headline = "Headline";
  story.text = data[0] & 1 ? nd::feeds::PlainToParagraphs(text) : nd::feeds::HtmlToParagraphs(text);
  if (data[0] & 4) story.text = nd::feeds::WithoutTeaser(std::move(story.text));
  if (data[0] & 2) {
    story.headline = nd::feeds::HtmlToLine(text);
    story.link = std::string(text);
  }
  const auto lines = nd::feeds::StoryLines(story);
  nd::fuzz::CheckStory(lines);
  nd::fuzz::CheckNewsFile({lines, lines});
  return 0;
}
