/*
 * Turns the feeds of a run into the news files of the categories they belong to. GatherCategories
 * collects the remembered items of a category's feeds, trims them by age and number and makes
 * plain stories of them. CategoryWriter::Write then takes one such category, puts in article text
 * where there is some, and replaces the file only if its content would differ. Both index the
 * settings and kNewsCategories by the same category position, which CategoryStories carries along.
 */
#include "feeds/CategoryFiles.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "feeds/board/Categories.h"
#include "feeds/board/NewsFileWriter.h"
#include "feeds/read/StoryMerge.h"
#include "feeds/read/UrlReference.h"
#include "feeds/text/HtmlText.h"
#include "feeds/text/Teaser.h"
#include "feeds/text/TerminalText.h"
#include "shared/AsciiCase.h"

namespace nd::feeds::feedrun {

namespace {

constexpr std::string_view kNoStories = "No stories at present.";

// A story's link as a caller may read it: absolute http or https only (a link the feed left relative
// is taken as relative to the feed's address); anything else (javascript:, data:, ...) is left out.
std::string UsableLink(const std::string& link, const std::string& feedUrl) {
  std::string usable = ResolveReference(feedUrl, link);
  if (StartsWithNoCase(usable, "http://") || StartsWithNoCase(usable, "https://")) return usable;
  return {};
}

std::string Headline(const FeedItem& item) {
  std::string title = item.titleKind == TextKind::Plain ? PlainToLine(item.title) : HtmlToLine(item.title);
  if (!title.empty()) return title;
  // No title: the start of the text stands in, cut at a word.
  std::string text = item.contentKind == TextKind::Plain ? PlainToLine(item.content) : HtmlToLine(item.content);
  // Lengths are in bytes, without the dots: a 100-byte text whose last blank up to position 72 is
  // at 65 gives 65 bytes and "...". With no blank, or only one before position 20, the cut falls
  // at 72 and backs off any UTF-8 continuation bytes.
  if (text.size() <= 72) return text;
  auto cut = text.rfind(' ', 72);
  if (cut == std::string::npos || cut < 20) cut = 72;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return text.substr(0, cut) + "...";
}

}  // namespace

std::vector<CategoryStories> GatherCategories(const FeedsConfig& config, const std::vector<FeedRun>& runs,
                                              std::int64_t fetchedAt, Reporter& report) {
  std::vector<CategoryStories> kept;
  for (std::size_t c = 0; c < kNewsCategories.size(); ++c) {
    if (!config.HasFeeds(c)) continue;  // left alone
    const std::string fileName(kNewsCategories[c].fileName);
    std::vector<FeedItem> items;
    std::vector<const FeedRun*> sources;
    bool anyRead = false;
    for (const FeedRun& run : runs) {
      const auto& cats = run.source->categories;
      if (std::find(cats.begin(), cats.end(), c) == cats.end()) continue;
      // A feed that failed this run still gives its remembered stories below, as long as another
      // feed of the category was read.
      anyRead = anyRead || run.read;
      if (!run.memory) continue;
      for (const FeedItem& item : run.memory->feed.items) {
        items.push_back(item);
        items.back().feed = static_cast<std::uint32_t>(sources.size());
        // The feed's position in sources goes in the upper 32 bits, the item's own order in the
        // lower: order 5 in the feed at position 2 becomes 2 * 4294967296 + 5. sources.size() is
        // that position only because the feed is pushed after its items.
        items.back().order = (static_cast<std::uint64_t>(sources.size()) << 32) + (item.order & 0xFFFFFFFFu);
      }
      sources.push_back(&run);
    }
    if (!anyRead) {
      report.Detail(fileName + ": no feed of it was read; the old file stays");
      continue;
    }
    // The age is in days: 7 puts the limit 604800 seconds before fetchedAt. Zero sets no limit.
    if (config.maxAge[c] > 0) DropOlderThan(items, fetchedAt - std::int64_t{config.maxAge[c]} * 86400);
    KeepNewest(items, static_cast<std::size_t>(config.stories[c]));
    CategoryStories& k = kept.emplace_back(CategoryStories{c, {}, {}});
    k.stories.reserve(items.size());
    for (const FeedItem& item : items) {
      // The upper half of order still names the feed after items were dropped or moved.
      const FeedRun& run = *sources[item.order >> 32];
      const ParsedFeed& feed = run.memory->feed;
      Story& story = k.stories.emplace_back();
      story.headline = Headline(item);
      story.source = feed.titleKind == TextKind::Plain ? PlainToLine(feed.title) : HtmlToLine(feed.title);
      if (story.source.empty()) story.source = HostOf(run.source->url);
      if (story.source.empty()) story.source = "local file";
      story.author = PlainToLine(item.author);
      story.date = item.date;
      story.text = item.contentKind == TextKind::Plain ? PlainToParagraphs(item.content) : HtmlToParagraphs(item.content);
      story.link = UsableLink(item.link, run.asked);
      // Pushed for every story, even when empty, so that origins[i] belongs to stories[i].
      k.origins.push_back(run.privateOrigin ? OriginOf(run.source->url) : std::string());
    }
  }
  return kept;
}

void CategoryWriter::Write(CategoryStories& k) {
  const std::size_t c = k.category;
  const std::string fileName(kNewsCategories[c].fileName);
  std::vector<std::vector<std::string>> stories;
  for (Story& story : k.stories) {
    bool replaced = false;
    // No article, or one that cuts to nothing, leaves the feed's own text, and only that goes
    // through WithoutTeaser.
    if (const auto* article = config_.fullText[c] ? articles_.Text(story.link, story.text) : nullptr) {
      if (auto cut = CutToLines(*article, static_cast<std::size_t>(config_.fullTextLines)); !cut.empty()) {
        story.text = std::move(cut);
        replaced = true;
      }
    }
    if (!replaced) story.text = WithoutTeaser(std::move(story.text));
    stories.push_back(StoryLines(story));
  }
  // Goes into the file only: k.stories stays empty, so the count reported is still that of real
  // stories.
  if (stories.empty()) stories.push_back({std::string(kNoStories)});
  const std::string text = NewsFileText(stories);
  const std::string target = NameInFolder(options_.folder, fileName);
  const std::string count = Stories(k.stories.size()) + ", " + std::to_string(text.size()) + " bytes";
  const bool same = HoldsAlready(options_.folder, target, text);
  if (options_.dryRun) {
    const TerminalText terminal(options_.charset);
    if (same) {
      ++unchanged;
      out_ << terminal.Shown(target) << ": unchanged, " << count << "; would be left as it is\n";
      return;
    }
    out_ << "would write " << terminal.Shown(target) << ": " << count << '\n';
    if (options_.verbose) {
      for (const auto& story : stories) out_ << "  " << terminal.ShownCp437(story.front()) << '\n';
    }
    ++written;
    return;
  }
  if (same) {
    ++unchanged;
    report_.Detail(target + ": unchanged, " + count + "; left as it is");
    return;
  }
  // An empty string means the file was replaced; a failure raises neither counter.
  if (const std::string problem = ReplaceFile(options_.folder, target, text); !problem.empty()) {
    report_.Failure(target + ": " + problem + "; the old file stays");
    return;
  }
  ++written;
  report_.Detail("wrote " + target + ": " + count);
}

}  // namespace nd::feeds::feedrun
