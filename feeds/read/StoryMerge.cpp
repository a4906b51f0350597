/*
 * Reduces a list of feed items to the stories worth showing. SameStory is the one rule for what
 * counts as a duplicate; KeepNewest applies it directly, and SettleFutureDates rebuilds it as map
 * lookups, so the two must change together. Dates have to be settled before KeepNewest sorts by
 * them, or a story dated far ahead takes a place at the top.
 */
#include "feeds/read/StoryMerge.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace nd::feeds {

namespace {

bool SameLinkAndTitle(const FeedItem& a, const FeedItem& b) {
  // Many feeds link every entry to their home page: a shared link alone says nothing.
  return a.link == b.link && a.title == b.title && !(a.link.empty() && a.title.empty());
}

}  // namespace

bool SameStory(const FeedItem& a, const FeedItem& b) {
  if (a.feed == b.feed && !a.guid.empty() && !b.guid.empty()) return a.guid == b.guid;
  return SameLinkAndTitle(a, b);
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
    // Compared with each kept item, not looked up by one key, because the rule does not chain: two
    // items of one feed with guids "1" and "2" differ, yet an item without a guid can match both
    // by link and title.
    const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const FeedItem& k) { return SameStory(k, item); });
    if (!duplicate) kept.push_back(std::move(item));
  }
  items = std::move(kept);
}

void SettleFutureDates(std::vector<FeedItem>& items, const std::vector<FeedItem>& before, std::int64_t now) {
  const std::int64_t latest = now + kFutureAllowance;
  auto future = [&](const FeedItem& item) { return item.date && *item.date > latest; };
  if (std::none_of(items.begin(), items.end(), future)) return;
  // The dates the same stories had last time, found as SameStory finds them within one feed.
  using LinkAndTitle = std::pair<std::string_view, std::string_view>;
  std::map<std::string_view, std::int64_t> byGuid;
  std::map<LinkAndTitle, std::int64_t> byLinkAndTitle, byLinkAndTitleWithoutGuid;
  for (const FeedItem& old : before) {
    if (!old.date || *old.date > latest) continue;
    // emplace leaves an entry that exists alone, so of several old items with one guid the first
    // in `before` gives the date.
    if (!old.guid.empty()) byGuid.emplace(old.guid, *old.date);
    if (old.link.empty() && old.title.empty()) continue;
    byLinkAndTitle.emplace(LinkAndTitle(old.link, old.title), *old.date);
    // A separate map for an item that has a guid: it may match by link and title only an old item
    // without one, since two guids are compared as guids alone.
    if (old.guid.empty()) byLinkAndTitleWithoutGuid.emplace(LinkAndTitle(old.link, old.title), *old.date);
  }
  for (FeedItem& item : items) {
    if (!future(item)) continue;
    std::optional<std::int64_t> seen;
    const LinkAndTitle key(item.link, item.title);
    const bool keyed = !(item.link.empty() && item.title.empty());
    if (!item.guid.empty()) {
      if (const auto it = byGuid.find(item.guid); it != byGuid.end()) seen = it->second;
      if (const auto it = byLinkAndTitleWithoutGuid.find(key); !seen && keyed && it != byLinkAndTitleWithoutGuid.end()) seen = it->second;
    } else if (const auto it = byLinkAndTitle.find(key); keyed && it != byLinkAndTitle.end()) {
      seen = it->second;
    }
    // With `now` at 1000000, `latest` is 1086400: a date of 1090000 becomes the old date or
    // 1000000, while 1080000 is left as it is.
    item.date = seen.value_or(now);
  }
}

void DropOlderThan(std::vector<FeedItem>& items, std::int64_t oldest) {
  std::erase_if(items, [oldest](const FeedItem& item) { return item.date && *item.date < oldest; });
}

}  // namespace nd::feeds
