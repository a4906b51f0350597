#include "feeds/FeedsRun.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "feeds/fetch/AddressCheck.h"
#include "feeds/read/FeedDates.h"
#include "feeds/read/FeedDiscovery.h"
#include "feeds/read/FeedParser.h"
#include "feeds/CategoryFiles.h"
#include "feeds/FeedRound.h"
#include "feeds/FolderLock.h"
#include "feeds/FeedSettings.h"
#include "feeds/RunReport.h"
#include "feeds/board/FeedState.h"
#include "feeds/fetch/Fetcher.h"
#include "feeds/article/FullText.h"
#include "feeds/read/StoryMerge.h"
#include "shared/AsciiCase.h"
#include "shared/FeedFiles.h"

namespace nd::feeds {

namespace {

using feedrun::CategoryStories;
using feedrun::CategoryWriter;
using feedrun::FeedRun;
using feedrun::FeedSink;
using feedrun::FolderLock;
using feedrun::GatherCategories;
using feedrun::RemoveLeftovers;
using feedrun::PageAddress;
using feedrun::RefusedList;
using feedrun::Reporter;
using feedrun::RetryTime;
using feedrun::Stories;
using feedrun::UsableMove;
using feedrun::ViaFeed;

}  // namespace

int RunFeeds(const RunOptions& options, std::ostream& out, std::ostream& err) {
  const std::optional<FeedsConfig> settings = LoadFeedsConfigOrTell(options.folder, err);
  if (!settings) return kUsageError;
  const FeedsConfig& config = *settings;
  if (!config.timeZone.empty()) UseTimeZone(config.timeZone);

  std::optional<FolderLock> lock;
  if (!options.dryRun) lock.emplace(options.folder);
  if (const int busy = lock ? lock->Take() : 0; busy == EWOULDBLOCK) {
    err << "newsdawn-feeds: another run is at work in " << options.folder.string() << '\n';
    return kSomeFailed;
  } else if (busy != 0) {
    err << "newsdawn-feeds: " << options.folder.string() << " cannot be locked for this run: " << std::strerror(busy) << '\n';
    return kSomeFailed;
  }

  if (lock) RemoveLeftovers(options.folder);
  Reporter report(options, out, err, config.feeds.size());
  bool damaged = false;
  FeedStates states = LoadState(options.folder, &damaged);
  if (damaged) report.Warning(std::string(kStateFileName) + " is damaged: what could not be read is fetched afresh");

  std::vector<FeedRun> runs(config.feeds.size());
  std::vector<FetchRequest> requests;
  std::vector<std::size_t> requestRun;  // by request: its feed's run
  const std::int64_t now = options.now != 0 ? options.now : static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t fetchedAt = now;
  std::size_t feedFailures = 0;
  std::size_t waiting = 0;  // feeds not due this run
  std::optional<std::int64_t> firstDue;
  std::size_t movedFeeds = 0;  // asked where a permanent redirect sent them
  std::set<std::string> resting;  // origins of feeds that wait on their server: their pages wait too
  for (const UnplacedFeed& feed : config.unplaced) {
    report.Detail(feed.file + ": unplaced: " + (feed.title.empty() ? "" : "\"" + feed.title + "\" ") + ShownAddress(feed.url) + ": " +
                  feed.problem);
  }
  for (std::size_t i = 0; i < config.feeds.size(); ++i) {
    FeedRun& run = runs[i];
    run.source = &config.feeds[i];
    const std::string shown = ShownAddress(run.source->url);
    const bool file = StartsWithNoCase(run.source->url, "file:");
    if (auto it = states.find(config.feeds[i].url); it != states.end()) {
      run.health = std::move(it->second.health);
      run.asking = std::move(it->second.asking);
      // What a feed that never gave a story left is how it fared and how it is asked.
      if (it->second.keep > 0) run.memory = std::move(it->second);
      if (run.memory) SettleFutureDates(run.memory->feed.items, {}, fetchedAt);  // a state an older run left
    }
    if (file) run.asking = FeedAsking{};  // a file of the sysop's own is read every run
    const std::int64_t minInterval = 60 * static_cast<std::int64_t>(std::max(config.MinIntervalFor(*run.source), options.minInterval));
    const std::optional<std::int64_t> next = NextAsk(run.asking, file ? 0 : minInterval, now);
    if (!next) {
      run.Failed(fetchedAt, "gone (the server answered 410 Gone), no longer asked: remove it from the settings");
      report.Failure(shown + ": " + run.health.failure + (run.memory ? "; its last good stories are kept" : ""));
      ++feedFailures;
      report.FeedDone();
      continue;
    }
    if (*next > now) {
      if (run.asking.retryAfter >= *next) resting.insert(OriginOf(run.asking.movedTo.empty() ? run.source->url : run.asking.movedTo));
      // Its server's wait or the back-off, else the least time between two requests.
      const int failures = run.asking.failures;
      const bool backOff = run.asking.retryAfter == run.asking.askedAt + BackOffSeconds(failures);
      const std::string why = run.asking.retryAfter < *next ? "min_interval"
                              : !backOff                    ? "as its server asked"
                              : failures == 1               ? "after a failure"
                                                            : "after " + std::to_string(failures) + " failures in a row";
      report.Detail(shown + ": not due before " + FormatStoryDate(*next) + " (" + why + ")" +
                    (run.memory ? ", " + Stories(run.memory->feed.items.size()) + " kept" : ""));
      ++waiting;
      firstDue = std::min(firstDue.value_or(*next), *next);
      report.FeedDone();
      continue;
    }
    // The sysop chose the feed's address: its own origin may be anywhere. Where it moved to is
    // checked as a redirect from it would be.
    const bool moved = !run.asking.movedTo.empty() && UsableMove(run.asking.movedTo);
    if (!moved) run.asking.movedTo.clear();
    run.asked = moved ? run.asking.movedTo : run.source->url;
    FetchRequest request{run.asked, {}, {}, OriginOf(config.feeds[i].url), true, moved && run.asking.movedPrivate};
    if (moved) {
      ++movedFeeds;
      report.Detail(shown + ": asked at " + ShownAddress(run.asked) + ", where it moved permanently");
    }
    // A page's feed found by an earlier run is asked straight away: on the page's own origin it may
    // be wherever the page is; elsewhere only on a public address.
    if (!run.health.found.empty()) {
      request.url = run.health.found;
      request.followsOwnOrigin = false;
      request.ownOriginPrivate = false;
      run.asked = request.url;
    }
    // A 304 can only give back what was kept: when a category now wants more, ask afresh.
    if (run.memory && run.memory->keep >= static_cast<std::size_t>(config.StoriesFor(config.feeds[i]))) {
      request.etag = run.memory->etag;
      request.lastModified = run.memory->lastModified;
    }
    requests.push_back(std::move(request));
    requestRun.push_back(i);
  }
  states.clear();

  InitFeedParsing();
  FetchLimits limits;
  limits.connectTimeout = config.connectTimeout;
  limits.timeout = config.timeout;
  limits.maxBytes = config.maxBytes;
  limits.hostConnections = config.hostConnections;
  limits.allowed = config.allowed;
  limits.contact = config.contact;
  // The feeds whose pages announced one, asked for it after the first round: index into runs.
  std::vector<FetchRequest> announced;
  std::vector<std::size_t> announcedBy;
  const std::vector<std::size_t>* whose = &requestRun;  // the round's request -> its feed
  auto makeSink = [&](std::size_t i, const std::string& charset) -> std::unique_ptr<BodySink> {
    const FeedRun& run = runs[(*whose)[i]];
    return std::make_unique<FeedSink>(charset, static_cast<std::size_t>(config.StoriesFor(*run.source)), run.asked);
  };
  // A page where a feed was asked for: the first feed it announces that the tool reads is asked for
  // next, once a run (true); a page that announces none is a failure.
  auto lookIntoPage = [&](std::size_t i, FeedRun& run, const FeedSink& sink, const std::string& shown) {
    if (run.asked != run.source->url) {
      run.Failed(fetchedAt, "a web page, not a feed");
      return false;
    }
    const std::vector<AnnouncedFeed> feeds = AnnouncedFeeds(sink.page, run.asked);
    const auto chosen = std::find_if(feeds.begin(), feeds.end(), [](const AnnouncedFeed& feed) {
      return feed.type != "application/feed+json" && PageAddress(feed.url) &&
             (StartsWithNoCase(feed.url, "http://") || StartsWithNoCase(feed.url, "https://"));
    });
    if (chosen == feeds.end()) {
      const bool json = std::any_of(feeds.begin(), feeds.end(), [](const AnnouncedFeed& f) { return f.type == "application/feed+json"; });
      run.Failed(fetchedAt, feeds.empty() ? "a web page that announces no feed"
                            : json        ? "a web page that announces only a JSON Feed, which this tool does not read"
                                          : "a web page whose announced feeds are not http or https addresses");
      return false;
    }
    report.Detail(shown + ": a web page; it announces the feed " + ShownAddress(chosen->url) + ", asked for instead");
    run.viaPage = true;
    run.asked = chosen->url;
    // On the page's own origin the feed may be wherever the page is; elsewhere only on a public address.
    announced.push_back({chosen->url, {}, {}, OriginOf(run.source->url), false, false});
    announcedBy.push_back(i);
    return true;
  };
  auto onResult = [&](std::size_t i, FetchResult&& result, std::unique_ptr<BodySink> sink) {
    FeedRun& run = runs[i];
    run.privateOrigin = result.privateOrigin;
    const std::string shown = ShownAddress(run.source->url);
    const bool network = !StartsWithNoCase(run.asked, "file:");
    if (network) run.asking.askedAt = now;
    // An answer read: the back-off is over, and a permanent redirect on the way is remembered.
    auto answered = [&] {
      run.asking.failures = 0;
      run.asking.retryAfter = 0;
      if (!network || run.viaPage || !run.health.found.empty() || result.movedTo.empty() || result.movedTo == run.asked || !UsableMove(result.movedTo)) return;
      if (result.movedTo == run.source->url) {
        run.asking.movedTo.clear();
        run.asking.movedPrivate = false;
        report.Warning(shown + ": moved back to its own address");
        return;
      }
      run.asking.movedTo = result.movedTo;
      run.asking.movedPrivate = result.privateOrigin;
      if (run.asked == run.source->url) ++movedFeeds;
      report.Warning(shown + ": moved permanently to " + ShownAddress(result.movedTo) +
                     "; asked there from now on (the settings may name the new address)");
    };
    if (sink && static_cast<FeedSink&>(*sink).IsPage() && (result.status == FetchStatus::Ok || result.refused)) {
      if (lookIntoPage(i, run, static_cast<FeedSink&>(*sink), shown)) return;  // done when its feed is in
      report.Failure(shown + ": " + run.health.failure + (run.memory ? "; its last good stories are kept" : ""));
      ++feedFailures;
      report.FeedDone();
      return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", result.seconds);
    switch (result.status) {
      case FetchStatus::NotModified:
        if (run.memory) {
          run.read = true;
          answered();
          if (!result.etag.empty()) run.memory->etag = result.etag;
          if (!result.lastModified.empty()) run.memory->lastModified = result.lastModified;
          run.health.lastSuccess = fetchedAt;
          report.Detail(shown + ViaFeed(run) + ": not modified, " + Stories(run.memory->feed.items.size()) + " kept, " + seconds);
        } else {
          run.Failed(fetchedAt, "answered 304 Not Modified to a request that had nothing to compare");
          report.Failure(shown + ": " + run.health.failure);
          ++feedFailures;
        }
        break;
      case FetchStatus::Failed: {
        // A feed its reader refused (not a feed, past a limit) is reported by the reader's reason.
        std::string reason = result.refused && sink ? static_cast<FeedSink&>(*sink).stream.Finish().problem : result.reason;
        if (network && result.http == 410) {
          run.asking.gone = true;
          reason += " (gone): no longer asked, remove it from the settings";
        } else if (network && result.serverFault) {
          run.asking.failures = std::min(run.asking.failures + 1, 1000);
          run.asking.retryAfter = RetryTime(result, run.asking.failures, now);
          if (result.http == 429 || result.http == 503) resting.insert(OriginOf(run.asked));
          reason += "; not asked again before " + FormatStoryDate(run.asking.retryAfter);
        }
        // Where it moved may not last: an error that asking again will not mend, or an address it
        // may not reach, sends it home.
        if (!run.asking.movedTo.empty() && run.asked == run.asking.movedTo && (result.lasting || !result.refusedAddress.empty()) &&
            result.http != 410) {
          run.asking.movedTo.clear();
          run.asking.movedPrivate = false;
          reason += "; its own address is asked next time";
        }
        run.Failed(fetchedAt, reason);
        report.Failure(shown + ": " + run.health.failure + (run.memory ? "; its last good stories are kept" : ""));
        ++feedFailures;
        break;
      }
      case FetchStatus::Ok: {
        const std::size_t bytes = result.bytes;
        ParseOutcome parsed = sink ? static_cast<FeedSink&>(*sink).stream.Finish() : ParseFeed("", "", 1);
        sink.reset();
        // A body that is no feed ends no back-off, and where it was found is not where the feed moved.
        if (!parsed.ok) {
          run.Failed(fetchedAt, parsed.problem);
          report.Failure(shown + ": " + run.health.failure + (run.memory ? "; its last good stories are kept" : ""));
          ++feedFailures;
          break;
        }
        answered();
        if (parsed.recovered) report.Warning(shown + ": not well-formed XML (" + parsed.problem + "); read what could be");
        run.read = true;
        run.health.lastSuccess = fetchedAt;
        if (run.viaPage) run.health.found = run.asked;  // asked straight away from now on
        static const std::vector<FeedItem> kNone;
        SettleFutureDates(parsed.feed.items, run.memory ? run.memory->feed.items : kNone, fetchedAt);
        run.memory = FeedMemory{result.etag, result.lastModified, std::move(parsed.feed),
                                static_cast<std::size_t>(config.StoriesFor(*run.source)), {}, {}};
        FitForState(run.source->url, *run.memory);
        const std::string mended = parsed.mended == 0 ? "" : ", " + std::to_string(parsed.mended) +
                                                                 (parsed.mended == 1 ? " fault" : " faults") + " of its XML mended";
        report.Detail(shown + ViaFeed(run) + ": " + std::to_string(bytes) + " bytes (" + parsed.encoding + ")" + mended + ", " +
                      Stories(run.memory->feed.items.size()) + " kept, " + seconds);
        break;
      }
    }
    report.FeedDone();
  };
  FetchAll(requests, limits, makeSink, [&](std::size_t i, FetchResult&& result, std::unique_ptr<BodySink> sink) {
    onResult(requestRun[i], std::move(result), std::move(sink));
  });
  if (!announced.empty()) {
    whose = &announcedBy;
    FetchAll(announced, limits, makeSink, [&](std::size_t i, FetchResult&& result, std::unique_ptr<BodySink> sink) {
      onResult(announcedBy[i], std::move(result), std::move(sink));
    });
  }

  // Each category's stories, newest first, made once before any file is written: the pages of those
  // whose category has full text on are fetched first, all at once, and replace their text after.
  std::vector<CategoryStories> kept = GatherCategories(config, runs, fetchedAt, report);

  const bool fullText = std::find(config.fullText.begin(), config.fullText.end(), true) != config.fullText.end();
  bool cacheDamaged = false;
  ArticleRound articles(fullText ? LoadArticleCache(options.folder, &cacheDamaged) : ArticleCache{},
                        static_cast<std::size_t>(config.fullTextMax), fetchedAt);
  for (const std::string& origin : resting) articles.Rest(origin);
  if (cacheDamaged) report.Warning(std::string(kArticleCacheName) + " is damaged: what could not be read is fetched afresh");
  for (const CategoryStories& k : kept) {
    if (!config.fullText[k.category]) continue;
    for (std::size_t n = 0; n < k.stories.size(); ++n) {
      const Story& story = k.stories[n];
      if (PageAddress(story.link)) articles.Want(k.category, story.link, story.text, k.origins[n]);
    }
  }
  // A category's file is written as soon as its pages are in: at once for most, after its pages
  // (or the article round's deadline) for those with full text.
  CategoryWriter writer(options, config, articles, report, out);
  auto write = [&](CategoryStories& k) { writer.Write(k); };
  for (CategoryStories& k : kept) {
    if (!articles.Waits(k.category)) write(k);
  }
  articles.Fetch(limits, config.fullTextDeadline, [&](const std::string& line) { report.Detail(line); }, [&](std::size_t category) {
    for (CategoryStories& k : kept) {
      if (k.category == category) write(k);
    }
  });

  if (!options.dryRun) {
    FeedStates next;
    for (FeedRun& run : runs) {
      if (!run.memory && run.health.Empty() && run.asking.askedAt == 0 && !run.asking.gone) continue;
      FeedMemory& memory = next[run.source->url];
      if (run.memory) memory = std::move(*run.memory);
      memory.health = std::move(run.health);
      memory.asking = std::move(run.asking);
    }
    // Written as it is made: the state of many feeds is never held twice.
    auto state = [&](const TextOut& text) { WriteState(next, text); };
    if (const std::string problem = ReplaceFileAsWritten(options.folder, kStateFileName, state); !problem.empty()) {
      report.Failure(std::string(kStateFileName) + ": " + problem);
    }
    // The cache only saves fetching: a cache that cannot be written costs pages, not stories.
    if (articles.Any()) {
      auto cache = [&](const TextOut& text) { WriteArticleCache(articles.Cache(), text); };
      if (const std::string problem = ReplaceFileAsWritten(options.folder, kArticleCacheName, cache); !problem.empty()) {
        report.Warning(std::string(kArticleCacheName) + ": " + problem);
      }
    }
  }
  report.Finish();
  if (options.verbose || options.progress) {
    const std::size_t failedFeeds = feedFailures;
    std::ostream& summary = options.verbose ? out : err;
    summary << config.feeds.size() << (config.feeds.size() == 1 ? " feed: " : " feeds: ")
            << config.feeds.size() - failedFeeds - waiting << " read, " << failedFeeds << " failed";
    if (waiting > 0) summary << ", " << waiting << " not due (the first at " << FormatStoryDate(*firstDue) << ")";
    if (movedFeeds > 0) summary << ", " << movedFeeds << " at the address " << (movedFeeds == 1 ? "it" : "they") << " moved to";
    summary << "; " << writer.written << (writer.written == 1 ? " file" : " files")
                                  << (options.dryRun ? " would be" : "") << " written";
    if (writer.unchanged > 0) (options.verbose ? out : err) << ", " << writer.unchanged << " unchanged";
    if (!config.unplaced.empty()) (options.verbose ? out : err) << "; " << config.unplaced.size() << " unplaced in OPML";
    if (articles.Any()) {
      (options.verbose ? out : err) << "; articles: " << articles.fetched << " fetched, " << articles.reused
                                    << " from the cache, " << articles.failed << " failed";
      if (articles.rested > 0) (options.verbose ? out : err) << ", " << articles.rested << " waiting on their servers";
      if (!articles.refused.empty()) (options.verbose ? out : err) << " (" << RefusedList(articles.refused) << ")";
    }
    (options.verbose ? out : err) << '\n';
  }
  return report.failures() > 0 ? kSomeFailed : kAllRead;
}

}  // namespace nd::feeds
