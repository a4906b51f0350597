/*
 * Sorts the items, then filters them in one pass, so the sort decides which copy of a story
 * survives.
 */
#include "feeds/StoryMerge.h"

#include <algorithm>

namespace nd::feeds {

bool SameStory(const FeedItem& a, const FeedItem& b) {
  // When either guid is missing, link and title decide; items with neither link nor title never
  // match this way.
  if (!a.guid.empty() && !b.guid.empty()) return a.guid == b.guid;
  // Many feeds link every entry to their home page: a shared link alone says nothing.
  return a.link == b.link && a.title == b.title && !(a.link.empty() && a.title.empty());
}

void KeepNewest(std::vector<FeedItem>& items, std::size_t limit) {
  std::stable_sort(items.begin(), items.end(), [](const FeedItem& a, const FeedItem& b) {
    if (a.date.has_value() != b.date.has_value()) return a.date.has_value();
    if (a.date && *a.date != *b.date) return *a.date > *b.date;
    return a.order < b.order;
  });
  std::vector<FeedItem> kept;
  kept.reserve(std::min(limit, items.size()));
  for (auto& item : items) {
    if (kept.size() >= limit) break;
    // Only kept items are compared, and a duplicate takes no place: with a limit of 2, A, A, B
    // gives A, B.
    const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const FeedItem& k) { return SameStory(k, item); });
    if (!duplicate) kept.push_back(std::move(item));
  }
  items = std::move(kept);
}

}  // namespace nd::feeds
