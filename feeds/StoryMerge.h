// Which items a category shows: newest first by the feed's date (undated items after the dated ones,
// in feed order), duplicates dropped, at most the category's limit.
#pragma once

#include <cstddef>
#include <vector>

#include "feeds/FeedItem.h"

namespace nd::feeds {

// Whether two items are the same story: by guid when both have one, else only when both the link
// and the title are the same. Never by date.
bool SameStory(const FeedItem& a, const FeedItem& b);

// Sorts, drops duplicates (the first in that order stays) and keeps at most `limit` items.
void KeepNewest(std::vector<FeedItem>& items, std::size_t limit);

}  // namespace nd::feeds
