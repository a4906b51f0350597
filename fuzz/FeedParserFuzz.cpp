// The feed parser on arbitrary bytes, and every item it keeps through the whole text step.
//
// Byte 0 picks the HTTP charset (none, UTF-8, ISO-8859-1, windows-1252, UTF-16, KOI8-R, Shift_JIS, an
// unknown name), byte 1 how many items to keep (1 to 32, low five bits) and the size of the pieces the
// body comes in a second time (1 to 15 bytes, high three bits); the rest is the feed body. Besides
// faults: no more items than asked for, the pieces give what the whole body gives (the decoder and the
// mender hold back what a piece cuts), and every story keeps the news-file rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "StoryRules.h"
#include "feeds/read/FeedParser.h"
#include "feeds/text/HtmlText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const char* const charsets[] = {"", "utf-8", "iso-8859-1", "windows-1252", "utf-16", "koi8-r", "shift_jis", "x-nothing"};
  const std::string charset = charsets[data[0] % 8];
  const std::size_t keep = data[1] % 32 + 1;
  const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
  const nd::feeds::ParseOutcome out = nd::feeds::ParseFeed(body, charset, keep);
  if (out.feed.items.size() > keep) nd::fuzz::Broken("more items than asked for");
  const std::size_t piece = 1 + 2 * (data[1] >> 5);
  nd::feeds::FeedStream stream(charset, keep);
  for (std::size_t at = 0; at < body.size() && stream.Add(body.substr(at, piece)); at += piece) {
  }
  const nd::feeds::ParseOutcome pieces = stream.Finish();
  if (pieces.ok != out.ok || pieces.recovered != out.recovered || pieces.feed.title != out.feed.title ||
      pieces.feed.items.size() != out.feed.items.size()) {
    nd::fuzz::Broken("pieces read otherwise than the whole body");
  }
  for (std::size_t i = 0; i < out.feed.items.size(); ++i) {
    const nd::feeds::FeedItem& a = out.feed.items[i];
    const nd::feeds::FeedItem& b = pieces.feed.items[i];
    if (a.title != b.title || a.link != b.link || a.guid != b.guid || a.content != b.content || a.date != b.date) {
      nd::fuzz::Broken("an item read otherwise in pieces");
    }
  }
  std::vector<std::vector<std::string>> stories;
  for (const nd::feeds::FeedItem& item : out.feed.items) {
    nd::feeds::Story story;
    story.headline = nd::feeds::HtmlToLine(item.title);
    story.source = nd::feeds::HtmlToLine(out.feed.title);
    story.date = item.date;
    story.text = item.contentKind == nd::feeds::TextKind::Plain ? nd::feeds::PlainToParagraphs(item.content)
                                                                : nd::feeds::HtmlToParagraphs(item.content);
    story.link = item.link;
    stories.push_back(nd::feeds::StoryLines(story));
    nd::fuzz::CheckStory(stories.back());
  }
  nd::fuzz::CheckNewsFile(stories);
  return 0;
}
