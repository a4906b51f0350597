// The dates feeds carry: RFC 822 as feeds really write it (day name or not, two-digit years, zone
// names, missing seconds) and RFC 3339 / W3C dates. A date that cannot be read is no date: the item
// counts as undated, never as "now".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nd::feeds {

// Seconds since 1970-01-01 00:00 UTC.
std::optional<std::int64_t> ParseFeedDate(std::string_view text);

// "Tue 22 Dec 2026 14:05 UTC".
std::string FormatStoryDate(std::int64_t secondsUtc);

}  // namespace nd::feeds
