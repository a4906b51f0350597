/*
 * Decides which addresses may be used and when a failed feed is asked again, and words the note on
 * a feed found through its page.
 */
#include "feeds/FeedRound.h"

#include <algorithm>

#include "feeds/read/FeedDates.h"
#include "shared/AsciiCase.h"

namespace nd::feeds::feedrun {

bool PageAddress(const std::string& link) {
  return !link.empty() && link.size() <= 2048 &&
         std::all_of(link.begin(), link.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::string ViaFeed(const FeedRun& run) {
  const bool announced = run.viaPage || (!run.health.found.empty() && run.asked == run.health.found);
  return announced ? " (its feed " + ShownAddress(run.asked) + ")" : std::string();
}

bool UsableMove(const std::string& url) {
  return PageAddress(url) && (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"));
}

std::int64_t RetryTime(const FetchResult& result, int failures, std::int64_t now) {
  if ((result.http == 429 || result.http == 503) && !result.retryAfter.empty()) {
    const std::string& value = result.retryAfter;
    std::optional<std::int64_t> at;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // Ten digits or more go straight to the cap, which keeps std::stoll in range; "120" gives
      // now + 120.
      at = value.size() > 9 ? now + kMaxRetryWait : now + std::stoll(value);
    } else {
      at = ParseFeedDate(value);
    }
    // A date already past becomes now; one that cannot be read falls through to the back-off.
    if (at) return std::clamp(*at, now, now + kMaxRetryWait);
  }
  return now + BackOffSeconds(failures);
}

}  // namespace nd::feeds::feedrun
