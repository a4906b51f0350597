// Which items a category shows: newest first by the feed's date (undated items after the dated ones,
// in feed order), duplicates dropped, at most the category's limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "feeds/read/FeedItem.h"

namespace nd::feeds {

// How far past the time of the fetch a story's date is believed: a feed written in the wrong time zone
// is off by hours, not more.
inline constexpr std::int64_t kFutureAllowance = 24 * 60 * 60;

// Whether two items are the same story: by guid when both have one and they come from the same feed
// (another feed's guids are its own business), else only when both the link and the title are the
// same. Never by date.
bool SameStory(const FeedItem& a, const FeedItem& b);

// Sorts, drops duplicates (the first in that order stays) and keeps at most `limit` items.
void KeepNewest(std::vector<FeedItem>& items, std::size_t limit);

// Leaves out the items dated before `oldest` (seconds since 1970); undated ones stay, having no age.
void DropOlderThan(std::vector<FeedItem>& items, std::int64_t oldest);

// A story a feed dates later than `now` (the fetch) by more than kFutureAllowance would stay on top of
// every story that comes after it: it takes the time it was first seen instead, which is the date the
// same story had in `before` (what the same feed gave last time, settled the same way) when that one
// was believable, else `now`.
void SettleFutureDates(std::vector<FeedItem>& items, const std::vector<FeedItem>& before, std::int64_t now);

}  // namespace nd::feeds
