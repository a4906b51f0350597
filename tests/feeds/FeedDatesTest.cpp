/*
 * Checks the two directions of feed dates: ParseFeedDate turns the many written forms into seconds
 * since 1970, and FormatStoryDate turns seconds into the line shown with a story. Formatting
 * depends on a zone that is process-wide state, taken from TZ unless UseTimeZone has set one, so
 * the formatting tests set the zone before they format. KnownTimeZone is checked for the names it
 * accepts and refuses.
 */
#include "feeds/read/FeedDates.h"

#include <gtest/gtest.h>

#include "TimeZoneForTest.h"

namespace nd::feeds {
namespace {

// Most parsing cases write this one moment in another form, so a zone applied wrongly shows up as
// a difference of whole hours. Midnight of the same day is 50700 seconds earlier.
constexpr std::int64_t k20261222T140500Z = 1797948300;

// A text that cannot be read to its end as a date gives nullopt, not a guess.
TEST(FeedDates, TheFormsFeedsReallyWrite) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  // A zone is applied as written: 07:05 PDT is seven hours behind UTC and so 14:05, even in
  // December. With -0500, 14:05 becomes 19:05, hence the five hours added, and the "(EST)" behind
  // it changes nothing. The day's name is not compared with the date: 2 December 2026 is a
  // Wednesday, yet "Tue" is accepted. 29 February is refused because 2026 is no leap year.
  const Case cases[] = {
      {"Tue, 22 Dec 2026 14:05:00 GMT", k20261222T140500Z},
      {"Tue, 22 Dec 2026 14:05:00 +0000", k20261222T140500Z},
      {"22 Dec 2026 14:05 GMT", k20261222T140500Z},                  // no day name, no seconds
      {"Tue, 22 Dec 26 09:05:00 EST", k20261222T140500Z},            // two-digit year, zone name
      {"Tue, 22 Dec 2026 15:05:00 +0100", k20261222T140500Z},
      {"Tue, 22 Dec 2026 07:05:00 PDT", k20261222T140500Z},
      {"tue, 22 dec 2026 14:05:00 gmt", k20261222T140500Z},
      {"Tuesday, 22 December 2026 14:05:00 UT", k20261222T140500Z},
      {"Tue, 22 Dec 2026 14:05:00", k20261222T140500Z},              // no zone: UTC
      {"Tue, 22 Dec 2026 14:05:00 Z", k20261222T140500Z},
      {"Tue, 22 Dec 2026 14:05:00 -0500 (EST)", k20261222T140500Z + 5 * 3600},
      {"Tue, 2 Dec 2026 14:05:00 GMT", k20261222T140500Z - 20 * 86400},
      {"Wed, 01 Jan 99 00:00:00 GMT", 915148800},                    // 99 is 1999
      {"2026-12-22T14:05:00Z", k20261222T140500Z},
      {"2026-12-22T14:05:00.123Z", k20261222T140500Z},
      {"2026-12-22T16:05:00+02:00", k20261222T140500Z},
      {"2026-12-22t14:05:00z", k20261222T140500Z},
      {"2026-12-22 14:05:00Z", k20261222T140500Z},
      {"2026-12-22T14:05Z", k20261222T140500Z},
      {"2026-12-22", k20261222T140500Z - (14 * 3600 + 5 * 60)},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"Tue, 32 Dec 2026 14:05:00 GMT", std::nullopt},
      {"Tue, 29 Feb 2026 14:05:00 GMT", std::nullopt},
      {"Tue, 22 Foo 2026 14:05:00 GMT", std::nullopt},
      {"Tue, 22 Dec 2026 25:05:00 GMT", std::nullopt},
      {"Tue, 22 Dec 2026 14:05:00 XYZT", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-12-22T14:05:00+2", std::nullopt},
      {"2026-12-22T14:05:00Z trailing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFeedDate(c.text), c.seconds) << c.text;
}

TEST(FeedDates, StoryDateLine) {
  // Fixes the zone, so that the expected lines do not depend on the machine's own setting.
  const TimeZoneForTest utc("UTC");
  EXPECT_EQ(FormatStoryDate(k20261222T140500Z), "Tue 22 Dec 2026 14:05 UTC");
  // Zero is a moment like any other, not a sign for a missing date.
  EXPECT_EQ(FormatStoryDate(0), "Thu 1 Jan 1970 00:00 UTC");
  EXPECT_EQ(FormatStoryDate(951782400), "Tue 29 Feb 2000 00:00 UTC");
}

// Dates are the sysop's local time, in TZ's zone (a name or a rule), with the zone's abbreviation.
TEST(FeedDates, StoryDateInTheTimeZone) {
  struct Case {
    const char* tz;
    std::int64_t seconds;
    const char* line;
  };
  // Two days, four hours and 55 minutes after 22 December 14:05, which is 24 December 19:00 UTC.
  constexpr std::int64_t k20261224T190000Z = k20261222T140500Z + 2 * 86400 + 4 * 3600 + 55 * 60;
  constexpr std::int64_t k20260701T120000Z = 1782907200;
  // Paris is an hour ahead in December, so 19:00 gives 20:00 CET, and two in July, so 12:00 gives
  // 14:00 CEST. In a POSIX rule the sign is reversed: "JST-9" lies nine hours east of UTC, and
  // 14:05 becomes 23:05.
  const Case cases[] = {
      {"Europe/Paris", k20261224T190000Z, "Thu 24 Dec 2026 20:00 CET"},
      {"Europe/Paris", k20260701T120000Z, "Wed 1 Jul 2026 14:00 CEST"},
      {"America/New_York", k20261222T140500Z, "Tue 22 Dec 2026 09:05 EST"},
      {"Pacific/Auckland", k20261222T140500Z, "Wed 23 Dec 2026 03:05 NZDT"},  // the next day
      {"Asia/Kolkata", k20261222T140500Z, "Tue 22 Dec 2026 19:35 IST"},
      {"America/Sao_Paulo", k20261222T140500Z, "Tue 22 Dec 2026 11:05 -03"},  // a zone with no letters
      {"JST-9", k20261222T140500Z, "Tue 22 Dec 2026 23:05 JST"},              // a POSIX rule
      {":Europe/Paris", k20261224T190000Z, "Thu 24 Dec 2026 20:00 CET"},
  };
  for (const Case& c : cases) {
    const TimeZoneForTest zone(c.tz);
    EXPECT_EQ(FormatStoryDate(c.seconds), c.line) << c.tz;
  }
  // The settings' zone wins over TZ's.
  const TimeZoneForTest zone("America/New_York");
  // TZ names New York at this point, where the line would read 14:00 EST, so the Paris time shows
  // which of the two was used.
  UseTimeZone("Europe/Paris");
  EXPECT_EQ(FormatStoryDate(k20261224T190000Z), "Thu 24 Dec 2026 20:00 CET");
}

TEST(FeedDates, KnownTimeZones) {
  for (const char* name : {"Europe/Paris", "UTC", "America/Argentina/Buenos_Aires", "Etc/GMT+5", "Etc/GMT-14"}) {
    EXPECT_TRUE(KnownTimeZone(name)) << name;
  }
  // Refused are absolute paths, names with "..", empty parts or a trailing slash, a directory, a
  // data file that is no zone, and a name with a line break. "CET-1CEST" is a rule, which TZ may
  // hold but which is no zone's name.
  for (const char* name : {"", "Mars/Olympus", "Europe", "/etc/localtime", "../../../etc/passwd", "Europe/../UTC",
                           "Europe//Paris", "Europe/Paris/", "zone.tab", "Europe/Paris\n", "CET-1CEST"}) {
    EXPECT_FALSE(KnownTimeZone(name)) << name;
  }
}

}  // namespace
}  // namespace nd::feeds
