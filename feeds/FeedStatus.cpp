/*
 * Reports on a folder from its settings, its saved state and its article cache. ShowStatus and
 * ExportFeeds both load the settings first and end with a usage error if they have faults, then
 * load the state, whose entries are matched to feeds by address. StatusLine builds one feed's text
 * from its arguments alone, while ShowStatus prints it, adds the unplaced outlines and the cache,
 * and derives the exit code. The time zone is set before the first date is formatted.
 */
#include "feeds/FeedStatus.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include "feeds/board/Categories.h"
#include "feeds/read/FeedDates.h"
#include "feeds/FeedSettings.h"
#include "feeds/board/FeedState.h"
#include "feeds/fetch/Fetcher.h"
#include "feeds/article/FullText.h"
#include "feeds/Opml.h"
#include "feeds/text/TerminalText.h"
#include "shared/AsciiCase.h"

namespace nd::feeds {

namespace {

// A time given in the options replaces the clock; 0 means none was given.
std::int64_t Now(const RunOptions& options) {
  return options.now != 0 ? options.now : static_cast<std::int64_t>(std::time(nullptr));
}

std::string When(std::int64_t time) { return time == 0 ? "never" : FormatStoryDate(time); }

// The unit changes only at ten of the next one, and the division rounds down: 10239 stays "10239
// bytes" and 10240 becomes "10 KB". What the rounding drops is therefore less than a tenth.
std::string Size(std::uintmax_t bytes) {
  if (bytes < 10 * 1024) return std::to_string(bytes) + " bytes";
  if (bytes < 10 * 1024 * 1024) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes / (1024 * 1024)) + " MB";
}

// When a feed is asked next: at the next run once it is due, never once it is gone.
std::string NextAsked(const FeedAsking& asking, std::int64_t minInterval, std::int64_t now) {
  const std::optional<std::int64_t> next = NextAsk(asking, minInterval, now);
  if (!next) return "never: it is gone (410), remove it from the settings";
  // The same test as the run's, which passes over a feed only while its next time is later than
  // now.
  if (*next <= now) return "at the next run";
  return "at the first run after " + FormatStoryDate(*next);
}

}  // namespace

std::string StatusLine(const FeedSource& feed, const FeedMemory* memory, std::int64_t now, std::int64_t minInterval) {
  const FeedHealth health = memory ? memory->health : FeedHealth{};
  // The words are padded to seven characters so that the columns line up. Only a failure later
  // than the last success counts as failing: success at 100 and failure at 200 is "failing", and a
  // new success at 300 makes it "ok". A feed that has only ever failed has a success time of 0 and
  // is "failing", not "new".
  std::string line = health.lastSuccess == 0 && health.lastFailure == 0 ? "new    "
                     : health.lastFailure > health.lastSuccess           ? "failing"
                                                                         : "ok     ";
  line += "  ";
  for (std::size_t i = 0; i < feed.categories.size(); ++i) {
    line += (i ? "," : "") + std::string(kNewsCategories[feed.categories[i]].Name());
  }
  line += "  " + ShownAddress(feed.url);
  if (!health.found.empty()) line += " -> " + ShownAddress(health.found);
  line += "  last read " + When(health.lastSuccess);
  line += "  last failed " + When(health.lastFailure);
  // A later success does not clear the failure's time, so an "ok" line can still tell when the
  // feed last failed and why.
  if (health.lastFailure != 0 && !health.failure.empty()) line += ": " + health.failure;
  // A keep of 0 marks a feed whose state holds only how it fared and how it is asked, with no
  // stories.
  const std::size_t stories = memory && memory->keep > 0 ? memory->feed.items.size() : 0;
  line += "  " + (stories == 0 ? std::string("no stories") : std::to_string(stories) + (stories == 1 ? " story" : " stories"));
  const bool file = StartsWithNoCase(feed.url, "file:");  // the sysop's own file is read every run
  // As in the run, a file gets a fresh asking record and no interval, so no earlier wait can hold
  // it back.
  line += "  asked " + NextAsked(memory && !file ? memory->asking : FeedAsking{}, file ? 0 : minInterval, now);
  return line;
}

int ShowStatus(const RunOptions& options, std::ostream& out, std::ostream& err) {
  const std::optional<FeedsConfig> settings = LoadFeedsConfigOrTell(options.folder, err);
  if (!settings) return kUsageError;
  const FeedsConfig& config = *settings;
  if (!config.timeZone.empty()) UseTimeZone(config.timeZone);
  const TerminalText terminal(options.charset);
  const std::int64_t now = Now(options);
  bool damaged = false;
  const FeedStates states = LoadState(options.folder, &damaged);
  if (damaged) err << "newsdawn-feeds: " << kStateFileName << " is damaged: what could not be read is not shown\n";
  bool failing = false;
  for (const FeedSource& feed : config.feeds) {
    const auto it = states.find(feed.url);
    // Points into `states`, which is not changed while the lines are made. A feed the state does
    // not know gets null and still has its line.
    const FeedMemory* memory = it == states.end() ? nullptr : &it->second;
    failing = failing || (memory && memory->health.lastFailure > memory->health.lastSuccess);
    // Both intervals are in minutes and the larger wins: 30 in the settings and 120 in the options
    // give 7200 seconds.
    const std::int64_t minInterval = 60 * static_cast<std::int64_t>(std::max(config.MinIntervalFor(feed), options.minInterval));
    out << terminal.Shown(StatusLine(feed, memory, now, minInterval)) << '\n';
  }
  for (const UnplacedFeed& feed : config.unplaced) {
    out << terminal.Shown("unplaced  " + feed.file + ": " + (feed.title.empty() ? "" : "\"" + feed.title + "\" ") +
                          ShownAddress(feed.url) + ": " + feed.problem)
        << '\n';
  }
  std::error_code ec;
  // With the error code a missing cache file is no exception, just a folder that has no articles
  // cached.
  const auto cacheBytes = std::filesystem::file_size(options.folder / kArticleCacheName, ec);
  if (ec) {
    out << "articles: none cached\n";
  } else {
    bool cacheDamaged = false;
    const ArticleCache cache = LoadArticleCache(options.folder, &cacheDamaged);
    // 0 means that no time has been found yet, and entries whose own time is 0 are passed over.
    // Times of 500, 0 and 300 leave 500, 500 and then 300. If all are 0 the line says "never".
    std::int64_t oldest = 0;
    for (const auto& [link, article] : cache) {
      if (oldest == 0 || (article.used != 0 && article.used < oldest)) oldest = article.used;
    }
    out << "articles: " << cache.size() << (cache.size() == 1 ? " page" : " pages") << " in " << kArticleCacheName << " ("
        << Size(cacheBytes) << ")";
    if (!cache.empty()) out << ", the oldest last wanted " << terminal.Shown(When(oldest));
    if (cacheDamaged) out << "; the file is damaged";
    out << '\n';
  }
  // Output may still sit in a buffer, so a write error such as a full disk may show only after the
  // flush; the stream is tested after it.
  out.flush();
  if (!out) return kSomeFailed;
  return failing ? kSomeFailed : kAllRead;
}

// Unlike ShowStatus, the result does not depend on how the feeds fared: once the settings are
// good, only a failed write gives kSomeFailed.
int ExportFeeds(const RunOptions& options, std::ostream& out, std::ostream& err) {
  const std::optional<FeedsConfig> settings = LoadFeedsConfigOrTell(options.folder, err);
  if (!settings) return kUsageError;
  const FeedStates states = LoadState(options.folder);
  out << ExportOpml(*settings, states, Now(options));
  out.flush();
  return out ? kAllRead : kSomeFailed;
}

}  // namespace nd::feeds
