// One item of a feed as the parser found it, before any of its text is made into lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nd::feeds {

enum class TextKind { Plain, Html };

struct FeedItem {
  std::string title;
  TextKind titleKind = TextKind::Html;
  std::string link;  // absolute where the feed said what it is relative to
  std::string guid;
  std::string author;  // plain text
  std::optional<std::int64_t> date;
  std::string content;
  TextKind contentKind = TextKind::Html;
  std::uint64_t order = 0;  // place in the feed, for undated items and ties
  std::uint32_t feed = 0;   // which of a category's feeds it came from: a guid says something only within its feed
};

struct ParsedFeed {
  std::string title;
  TextKind titleKind = TextKind::Html;
  std::vector<FeedItem> items;
};

}  // namespace nd::feeds
