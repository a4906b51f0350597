/*
 * Turns the dates feeds carry into seconds since 1970 in UTC, and such seconds into the date line
 * of a story in the local zone. ParseFeedDate tries the two readers in turn; both walk the text
 * with a Scanner, get the offset from Zone and meet in Compose, which checks the ranges and does
 * the arithmetic. The zone for output is the process's own TZ: UseTimeZone sets it, so it must be
 * called before FormatStoryDate for its choice to show. KnownTimeZone tells beforehand whether a
 * name has a zone file.
 */
#include "feeds/read/FeedDates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "shared/AsciiCase.h"
#include "shared/UniqueFd.h"

namespace nd::feeds {

namespace {

// In lower case and in calendar order: the index plus one is the month's number for Rfc822, and
// FormatStoryDate raises the first letter.
constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the year before and a leap day
  // comes last, where it shifts no other month.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March, with March as month 0. For 2000-03-01 this and yoe are 0 and era is 5, so
  // the result is 5 * 146097 - 719468 = 11017.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The month must be 1 to 12, since it indexes the table; Compose checks that first. 2000 is a leap
// year, 1900 is not.
unsigned DaysInMonth(std::int64_t y, unsigned m) {
  static constexpr std::array<unsigned, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[m - 1];
}

// A small cursor over the text.
struct Scanner {
  // A view, so the text must outlive the scanner. Peek gives NUL at the end, which lets callers
  // test a character without asking End first.
  std::string_view s;
  std::size_t i = 0;

  bool End() const { return i >= s.size(); }
  char Peek() const { return End() ? '\0' : s[i]; }
  void Blanks() {
    while (!End() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  }
  // Moves on only when the character matches, so optional punctuation can be taken with the result
  // ignored.
  bool Take(char c) {
    if (Peek() != c) return false;
    ++i;
    return true;
  }
  // Up to `most` digits, at least `least`.
  std::optional<int> Digits(int least, int most, int* count = nullptr) {
    // Stops after `most` digits and leaves further ones for the next step, which then fails on
    // them. Too few digits give nullopt without moving the cursor back; the callers give up the
    // whole reading then.
    int value = 0;
    int n = 0;
    while (n < most && !End() && std::isdigit(static_cast<unsigned char>(s[i]))) {
      value = value * 10 + (s[i++] - '0');
      ++n;
    }
    if (count) *count = n;
    if (n < least) return std::nullopt;
    return value;
  }
  std::string_view Word() {
    const std::size_t start = i;
    while (!End() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(start, i - start);
  }
};

struct TimeOfDayRead {
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool withSeconds = false;
};

// "H:MM" or "H:MM:SS", the hour of at least leastHourDigits digits and at most two.
std::optional<TimeOfDayRead> TimeOfDay(Scanner& in, int leastHourDigits) {
  // Rfc822 allows "9:05", Rfc3339 wants "09:05". Just the digits are read here: "25:00" passes and
  // is refused by Compose.
  const auto h = in.Digits(leastHourDigits, 2);
  if (!h || !in.Take(':')) return std::nullopt;
  const auto m = in.Digits(2, 2);
  if (!m) return std::nullopt;
  TimeOfDayRead time{*h, *m, 0, false};
  if (in.Take(':')) {
    const auto sec = in.Digits(2, 2);
    if (!sec) return std::nullopt;
    time.second = *sec;
    time.withSeconds = true;
  }
  return time;
}

std::optional<std::int64_t> Compose(std::int64_t year, int month, int day, int hour, int minute, int second,
                                    int offsetMinutes) {
  // The month is checked before DaysInMonth uses it as an index.
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
  if (static_cast<unsigned>(day) > DaysInMonth(year, static_cast<unsigned>(month))) return std::nullopt;
  // Second 60 is let through for leap seconds and counted as 59 below, so 23:59:60 does not slip
  // into the next day.
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is how far local time is ahead of UTC, hence subtracted: 2024-03-01 12:00 +0100 is
  // 19783 * 86400 + 43200 - 3600 = 1709290800, 11:00 UTC.
  return days * 86400 + hour * 3600 + minute * 60 + std::min(second, 59) - offsetMinutes * 60;
}

// "+0100", "-05:00", "GMT", "EST", "Z"; nothing (or the end) is UTC.
std::optional<int> Zone(Scanner& in) {
  in.Blanks();
  if (in.End()) return 0;
  if (in.Peek() == '+' || in.Peek() == '-') {
    const int sign = in.Peek() == '-' ? -1 : 1;
    ++in.i;
    int n = 0;
    const auto hours = in.Digits(2, 2, &n);
    if (!hours) return std::nullopt;
    // The colon may be missing; the minutes may not. "-05:30" and "-0530" both give -330, "+01"
    // alone fails.
    in.Take(':');
    const auto minutes = in.Digits(2, 2);
    if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    return sign * (*hours * 60 + *minutes);
  }
  const std::string_view name = in.Word();
  // Minutes ahead of UTC, the American names negative. Upper or lower case makes no difference.
  static constexpr std::array<std::pair<std::string_view, int>, 13> zones = {{
      {"UT", 0}, {"UTC", 0}, {"GMT", 0}, {"Z", 0}, {"EST", -300}, {"EDT", -240}, {"CST", -360}, {"CDT", -300},
      {"MST", -420}, {"MDT", -360}, {"PST", -480}, {"PDT", -420}, {"BST", 60},
  }};
  for (const auto& [zone, offset] : zones) {
    if (SameNoCase(name, zone)) return offset;
  }
  // Other single letters are military zones, whose signs RFC 822 got backwards: taken as UTC.
  if (name.size() == 1) return 0;
  // An unknown name fails the date, as a guess at UTC could be hours off.
  return std::nullopt;
}

std::optional<std::int64_t> Rfc3339(std::string_view text) {
  Scanner in{text};
  in.Blanks();
  const auto year = in.Digits(4, 4);
  if (!year || !in.Take('-')) return std::nullopt;
  const auto month = in.Digits(2, 2);
  if (!month || !in.Take('-')) return std::nullopt;
  const auto day = in.Digits(2, 2);
  if (!day) return std::nullopt;
  int hour = 0, minute = 0, second = 0, offset = 0;
  // A blank counts as the separator only with a digit after it, so a plain date with trailing
  // blanks stays a date, at midnight UTC.
  if (in.Take('T') || in.Take('t') || (in.Peek() == ' ' && in.i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[in.i + 1])) && in.Take(' '))) {
    const auto time = TimeOfDay(in, 2);
    if (!time) return std::nullopt;
    hour = time->hour;
    minute = time->minute;
    second = time->second;
    if (time->withSeconds && (in.Take('.') || in.Take(','))) {
      if (!in.Digits(1, 12)) return std::nullopt;
    }
    const auto zone = Zone(in);
    if (!zone) return std::nullopt;
    offset = *zone;
  }
  in.Blanks();
  if (!in.End()) return std::nullopt;
  return Compose(*year, *month, *day, hour, minute, second, offset);
}

std::optional<std::int64_t> Rfc822(std::string_view text) {
  Scanner in{text};
  in.Blanks();
  // An optional day name, with or without its comma; it is not checked against the date.
  if (std::isalpha(static_cast<unsigned char>(in.Peek()))) {
    in.Word();
    in.Take('.');
    in.Blanks();
    in.Take(',');
    in.Blanks();
  }
  const auto day = in.Digits(1, 2);
  if (!day) return std::nullopt;
  in.Blanks();
  in.Take('-');
  const std::string_view monthName = in.Word();
  int month = 0;
  for (std::size_t m = 0; m < kMonths.size(); ++m) {
    // The first three letters decide, so "Sep", "Sept" and "September" are all 9.
    if (monthName.size() >= 3 && SameNoCase(monthName.substr(0, 3), kMonths[m])) month = static_cast<int>(m) + 1;
  }
  if (month == 0) return std::nullopt;
  in.Take('.');
  in.Blanks();
  in.Take('-');
  int digits = 0;
  const auto rawYear = in.Digits(2, 4, &digits);
  if (!rawYear) return std::nullopt;
  std::int64_t year = *rawYear;
  // Short years: 49 becomes 2049, 50 becomes 1950, and the three digits 124, years counted from
  // 1900, become 2024.
  if (digits == 2) year += year < 50 ? 2000 : 1900;
  if (digits == 3) year += 1900;
  int hour = 0, minute = 0, second = 0;
  in.Blanks();
  // The time may be missing, which leaves midnight in whatever zone follows.
  if (std::isdigit(static_cast<unsigned char>(in.Peek()))) {
    const auto time = TimeOfDay(in, 1);
    if (!time) return std::nullopt;
    hour = time->hour;
    minute = time->minute;
    second = time->second;
  }
  const auto zone = Zone(in);
  if (!zone) return std::nullopt;
  in.Blanks();
  // A zone's comment such as "(EST)" may follow.
  if (in.Take('(')) {
    while (!in.End() && in.Peek() != ')') ++in.i;
    if (!in.Take(')')) return std::nullopt;
    in.Blanks();
  }
  if (!in.End()) return std::nullopt;
  return Compose(year, month, *day, hour, minute, second, *zone);
}

}  // namespace

std::optional<std::int64_t> ParseFeedDate(std::string_view text) {
  // Longer text is turned away unread. The order of the readers changes no result: Rfc3339 needs
  // four digits first, where Rfc822 would want a month after two.
  if (text.size() > 100) return std::nullopt;
  if (auto t = Rfc3339(text)) return t;
  return Rfc822(text);
}

std::string FormatStoryDate(std::int64_t secondsUtc) {
  static constexpr std::array<std::string_view, 7> weekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const auto t = static_cast<std::time_t>(secondsUtc);
  std::tm local{};
  // Fails when the year does not fit the tm fields; the caller then gets an empty string.
  if (localtime_r(&t, &local) == nullptr) return {};
  std::string month(kMonths[static_cast<std::size_t>(local.tm_mon) % 12]);
  month[0] = static_cast<char>(month[0] - 'a' + 'A');
  // The abbreviation comes from the zone's data or TZ: only what a date line may hold of it.
  std::string zone;
  for (const char* c = local.tm_zone ? local.tm_zone : "UTC"; *c && zone.size() < 16; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '+' || *c == '-') zone.push_back(*c);
  }
  char out[64];
  std::snprintf(out, sizeof out, "%s %d %s %lld %02d:%02d%s%s", weekdays[static_cast<std::size_t>(local.tm_wday) % 7].data(),
                local.tm_mday, month.c_str(), static_cast<long long>(local.tm_year) + 1900, local.tm_hour, local.tm_min,
                zone.empty() ? "" : " ", zone.c_str());
  return out;
}

bool KnownTimeZone(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') return false;
  const bool goodCharacters = std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '+' || c == '-';
  });
  // No dot passes the character check, so a name cannot climb out of the zone folder with "..".
  if (!goodCharacters || name.find("//") != std::string_view::npos) return false;
  // glibc looks in TZDIR too, so the check and the later use of the name read the same folder.
  const char* folder = std::getenv("TZDIR");
  const std::string path = std::string(folder && *folder ? folder : "/usr/share/zoneinfo") + "/" + std::string(name);
  // A zone file, not a folder of them nor anything else that happens to have the name.
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat about {};
  if (!file.Valid() || fstat(file.Get(), &about) != 0 || !S_ISREG(about.st_mode)) return false;
  char magic[4] = {};
  // Zone files start with these four bytes; a shorter file fails on the count.
  return read(file.Get(), magic, sizeof magic) == static_cast<ssize_t>(sizeof magic) && std::string_view(magic, 4) == "TZif";
}

void UseTimeZone(const std::string& name) {
  // Changes the whole process, and takes the name unchecked: glibc quietly falls back to UTC for a
  // name it cannot find.
  setenv("TZ", name.c_str(), 1);
  // localtime_r need not read TZ again by itself, so the new zone is loaded here.
  tzset();
}

}  // namespace nd::feeds
