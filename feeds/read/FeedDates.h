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

// The date in the local time of the program's time zone, with the zone's abbreviation:
// "Tue 22 Dec 2026 15:05 CET". The zone is TZ's, else the system's (UTC when it has none).
std::string FormatStoryDate(std::int64_t secondsUtc);

// Whether a name ("Europe/Paris", "UTC") is a zone of the system's time zone database: letters,
// digits and "/_+-" only, no "." part, and a zone file for it (TZDIR or /usr/share/zoneinfo).
bool KnownTimeZone(std::string_view name);

// Makes a known zone the program's own from now on, as TZ would (dates are formatted in it).
void UseTimeZone(const std::string& name);

}  // namespace nd::feeds
