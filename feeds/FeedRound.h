// One feed's part of a run: what is known of it this run, the sink its body goes to (a feed to its
// parser, a web page's head kept for the feeds it announces), and when it is asked again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/FeedSettings.h"
#include "feeds/board/FeedState.h"
#include "feeds/fetch/Fetcher.h"
#include "feeds/read/FeedDiscovery.h"
#include "feeds/read/FeedParser.h"
#include "shared/UniqueFd.h"

namespace nd::feeds::feedrun {

// A page the tool may fetch for a story's article: http or https, printable ASCII only.
bool PageAddress(const std::string& link);

// A feed's body goes to its parser as it arrives; a web page's head is kept instead, for the feeds
// it announces.
struct FeedSink : BodySink {
  FeedSink(const std::string& charset, std::size_t keep, const std::string& address) : stream(charset, keep, address) {}
  bool Add(std::string_view bytes) override {
    if (kind == BodyKind::Unknown) {
      start.append(bytes);  // undecided only while there are fewer than kSniffed
      kind = SniffBody(start, start.size() >= kSniffed);
      if (kind == BodyKind::Page) {
        page = std::move(start);
        if (page.size() > kMaxDiscoveryBytes) page.resize(kMaxDiscoveryBytes);
        return page.size() < kMaxDiscoveryBytes && !HeadEnded(page, 0);
      }
      if (kind == BodyKind::Feed) start = std::string();
    } else if (kind == BodyKind::Page) {
      const std::size_t from = page.size();
      page.append(bytes.substr(0, kMaxDiscoveryBytes - std::min(page.size(), kMaxDiscoveryBytes)));
      return page.size() < kMaxDiscoveryBytes && !HeadEnded(page, from);
    }
    return stream.Add(bytes);
  }
  void ReadAgainFrom(UniqueFd file) override { stream.ReadAgainFrom(std::move(file)); }
  bool IsPage() const { return kind == BodyKind::Page; }
  static constexpr std::size_t kSniffed = 1024;
  FeedStream stream;
  BodyKind kind = BodyKind::Unknown;
  std::string start;  // the first bytes, while they may be a page's
  std::string page;   // the page's, to the end of its head
};

struct FeedRun {
  const FeedSource* source = nullptr;
  std::string asked;     // the address asked this run: the feed's, or the one its page announced
  bool viaPage = false;  // asked for what its page announced this run
  bool read = false;  // read this run (200 or 304)
  bool privateOrigin = false;  // its address is not public: its pages on its origin may be fetched
  std::optional<FeedMemory> memory;  // its last good stories, if any
  FeedHealth health;
  FeedAsking asking;  // kept whether or not it was ever read

  // A failure, and why. The feed a page announced is forgotten with it (and what was kept to ask it
  // conditionally), so that the next run looks into the page again.
  void Failed(std::int64_t when, const std::string& reason) {
    health.lastFailure = when;
    health.failure = reason;
    const bool announced = viaPage || (!health.found.empty() && asked == health.found);
    if (!announced) return;
    health.failure = "the feed its page announced, " + ShownAddress(asked) + ": " + reason;
    health.found.clear();
    if (memory) {
      memory->etag.clear();
      memory->lastModified.clear();
    }
  }
};

// " (its feed http://...)" for a feed read at the address its page announced, for -v.
std::string ViaFeed(const FeedRun& run);

// An address a permanent redirect led to that later runs may ask instead: http or https, printable
// ASCII, of a sane length.
bool UsableMove(const std::string& url);

// When a feed that failed is asked again: when its server said (Retry-After, to a 429 or 503, in
// seconds or as a date, at most kMaxRetryWait ahead), else after the back-off its failures in a row
// call for.
std::int64_t RetryTime(const FetchResult& result, int failures, std::int64_t now);

}  // namespace nd::feeds::feedrun
