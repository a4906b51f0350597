/*
 * Turns the entries of the [feeds] section into a FeedsConfig, or into messages that name the line
 * at fault. LoadFeedsConfigOrTell calls LoadFeedsConfig, which reads the folder's file and hands
 * it to ReadFeedsConfig. That one checks each entry with the small parsers above it, then reads
 * the OPML files, then settles the per-category values. It collects errors instead of stopping at
 * the first, so a config may be used only while the outcome's errors are empty.
 */
#include "feeds/FeedSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "shared/AsciiCase.h"
#include "feeds/board/Categories.h"
#include "feeds/read/FeedDates.h"
#include "feeds/Opml.h"

namespace nd::feeds {

namespace {

// The whole text must be the number: from_chars skips no blanks and takes no plus sign, so "+5",
// "5 " and "5x" are refused, as are an empty text and a number too large for a long. Both bounds
// are allowed values.
std::optional<long> WholeNumber(std::string_view text, long low, long high) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// Seconds as "10" or "0.5": whole milliseconds, at least 1 ms and at most a day.
std::optional<std::chrono::milliseconds> Seconds(std::string_view text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  double value = 0;
  // The fixed format knows no exponent: "1e3" stops at the "e", so the end test below refuses it.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // Written as a negated >= so that "nan", which from_chars accepts, is refused too: every
  // comparison with it is false. "inf" fails the upper bound.
  if (ec != std::errc() || end != text.data() + text.size() || !(value >= 0.001) || value > 86400) return std::nullopt;
  return std::chrono::milliseconds(std::llround(value * 1000));
}

// Bytes as "8388608", "512K" or "8M"; at least 1 KB and at most 1 GB.
std::optional<std::size_t> Bytes(std::string_view text) {
  // The suffix sets the factor and is cut off before the digits are read. "8M" gives factor
  // 1048576 and value 8, so 8388608 bytes.
  long factor = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) factor = 1024;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) factor = 1024 * 1024;
  if (factor != 1) text.remove_suffix(1);
  // The upper bound is divided by the factor before anything is multiplied, so the product cannot
  // pass 1 GB or overflow: with M the largest value is 1024. The lower bound needs the product,
  // hence the second test, which refuses "1023" but takes "1K".
  const auto value = WholeNumber(text, 1, (1L << 30) / factor);
  if (!value || *value * factor < 1024) return std::nullopt;
  return static_cast<std::size_t>(*value * factor);
}

// An address the tool may fetch: http, https or (for a sysop's own files) file, with no blank or
// control character that could split a request line.
bool GoodAddress(std::string_view url) {
  const bool https = StartsWithNoCase(url, "https://");
  if (!https && !StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "file:///")) return false;
  if (url.size() <= (https ? 8u : 7u)) return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters;
    // the cast lets them through.
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7F;
  });
}

}  // namespace

// Bytes from 0x80 up fail whether char is signed (negative, so below 0x20) or unsigned (above
// 0x7F). In a User-Agent parentheses delimit a comment and a backslash escapes, so none of them
// may stand in the contact.
bool GoodContact(std::string_view contact) {
  return !contact.empty() && contact.size() <= kMaxContact && std::all_of(contact.begin(), contact.end(), [](char c) {
    return c > 0x20 && c < 0x7F && c != '(' && c != ')' && c != '\\';
  });
}

// A feed is asked once for all its categories, so the strictest one decides: with intervals of 30
// and 120 minutes it waits 120. A feed without categories gives 0.
int FeedsConfig::MinIntervalFor(const FeedSource& feed) const {
  int most = 0;
  for (std::size_t c : feed.categories) most = std::max(most, minInterval[c]);
  return most;
}

bool FeedsConfig::HasFeeds(std::size_t category) const {
  return std::any_of(feeds.begin(), feeds.end(), [&](const FeedSource& f) {
    return std::find(f.categories.begin(), f.categories.end(), category) != f.categories.end();
  });
}

// The feed is read once for all its categories, so enough must be kept for the largest: with 10
// and 20 stories, 20. This reads the settled per-category array, so it holds only after
// ReadFeedsConfig has filled it.
int FeedsConfig::StoriesFor(const FeedSource& feed) const {
  int most = 0;
  for (std::size_t c : feed.categories) most = std::max(most, stories[c]);
  return most;
}

ConfigOutcome ReadFeedsConfig(const settings::File& file, const std::string& where, const std::filesystem::path& folder) {
  ConfigOutcome out;
  FeedsConfig& config = out.config;
  auto error = [&](int line, const std::string& message) {
    out.errors.push_back(where + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message);
  };
  for (const auto& problem : file.problems) {
    // A broken header may be a misspelt [feeds]; other sections' lines are their programs' business.
    if (problem.line == 0) {
      out.errors.push_back(problem.message);  // the file as a whole; the message names it
    } else if (problem.section == "feeds" || problem.header) {
      error(problem.line, problem.message);
    }
  }
  // These hold what the section says, with "not set" kept apart from 0 or off. They are settled
  // only after all entries are read, so "technol.stories" wins whether it stands before or after
  // "stories".
  std::optional<int> allStories;
  std::array<std::optional<int>, 19> ownStories{};
  std::optional<int> allMinInterval;
  std::array<std::optional<int>, 19> ownMinInterval{};
  std::optional<bool> allFullText;
  std::array<std::optional<bool>, 19> ownFullText{};
  std::optional<int> allMaxAge;
  std::array<std::optional<int>, 19> ownMaxAge{};
  std::unordered_map<std::string, std::size_t> listed;  // feed address -> its place in config.feeds
  auto addFeed = [&](const std::string& url, std::size_t category, int line) {
    // The place stored is the index the new feed is about to get, and an address already listed
    // keeps its old one. An index stays good when the vector grows, where a pointer would not. The
    // same address under two categories thus becomes one feed with both, and a repeated category
    // is dropped.
    const auto [it, fresh] = listed.emplace(url, config.feeds.size());
    if (fresh) config.feeds.push_back({url, {}, line});
    auto& categories = config.feeds[it->second].categories;
    if (std::find(categories.begin(), categories.end(), category) == categories.end()) categories.push_back(category);
  };
  std::vector<settings::Entry> opmlFiles;
  for (const auto& entry : file.Section("feeds")) {
    const std::string& key = entry.key;
    auto bad = [&](const std::string& what) { error(entry.line, "bad value \"" + entry.value + "\" for " + key + ": " + what); };
    // Categories are tried first, so the branches below see only keys that name none.
    if (const auto category = FindCategory(key)) {
      if (!GoodAddress(entry.value)) {
        bad("a feed address starts with http://, https:// or file:/// and has no blanks");
        continue;
      }
      addFeed(entry.value, *category, entry.line);
    } else if (key == "stories" || (key.ends_with(".stories") && FindCategory(std::string_view(key).substr(0, key.size() - 8)))) {
      const auto n = WholeNumber(entry.value, 1, kMaxStories);
      if (!n) {
        bad("a whole number from 1 to " + std::to_string(kMaxStories));
      } else if (key == "stories") {
        allStories = static_cast<int>(*n);
      } else {
        // The branch condition has already found this category, so the dereference holds. The
        // number cut off is the suffix's length: ".stories" has 8 characters, which leaves
        // "technol" of "technol.stories". The other per-category keys below work the same way with
        // their own lengths, and a suffix after an unknown category ends as an unknown key.
        ownStories[*FindCategory(std::string_view(key).substr(0, key.size() - 8))] = static_cast<int>(*n);
      }
    } else if (key == "fulltext" || (key.ends_with(".fulltext") && FindCategory(std::string_view(key).substr(0, key.size() - 9)))) {
      const auto on = settings::ParseSwitch(entry.value);
      if (!on) {
        bad("on or off");
      } else if (key == "fulltext") {
        allFullText = *on;
      } else {
        ownFullText[*FindCategory(std::string_view(key).substr(0, key.size() - 9))] = *on;
      }
    } else if (key == "max_age" || (key.ends_with(".max_age") && FindCategory(std::string_view(key).substr(0, key.size() - 8)))) {
      const auto days = WholeNumber(entry.value, 0, kMaxAgeDays);
      if (!days) {
        bad("days, a whole number from 0 (no limit) to " + std::to_string(kMaxAgeDays));
      } else if (key == "max_age") {
        allMaxAge = static_cast<int>(*days);
      } else {
        ownMaxAge[*FindCategory(std::string_view(key).substr(0, key.size() - 8))] = static_cast<int>(*days);
      }
    } else if (key == "min_interval" ||
               (key.ends_with(".min_interval") && FindCategory(std::string_view(key).substr(0, key.size() - 13)))) {
      const auto n = WholeNumber(entry.value, 0, kMaxMinInterval);
      if (!n) {
        bad("minutes, a whole number from 0 to " + std::to_string(kMaxMinInterval));
      } else if (key == "min_interval") {
        allMinInterval = static_cast<int>(*n);
      } else {
        ownMinInterval[*FindCategory(std::string_view(key).substr(0, key.size() - 13))] = static_cast<int>(*n);
      }
    } else if (key == "contact") {
      if (GoodContact(entry.value)) {
        // A later line for the same key replaces the earlier one, while a bad value leaves the
        // field as it was and adds an error.
        config.contact = entry.value;
      } else {
        bad("an e-mail address or URL of printable ASCII, no blanks, parentheses or backslashes, at most " +
            std::to_string(kMaxContact) + " characters");
      }
    } else if (key == "fulltext_lines") {
      if (const auto value = WholeNumber(entry.value, 5, 10000)) {
        config.fullTextLines = static_cast<int>(*value);
      } else {
        bad("a whole number from 5 to 10000");
      }
    } else if (key == "fulltext_max") {
      // The test asks whether there is a value, not whether it is nonzero, so 0 is stored like any
      // other number.
      if (const auto value = WholeNumber(entry.value, 0, kMaxStories)) {
        config.fullTextMax = static_cast<int>(*value);
      } else {
        bad("a whole number from 0 to " + std::to_string(kMaxStories));
      }
    } else if (key == "fulltext_deadline") {
      if (const auto value = Seconds(entry.value)) {
        config.fullTextDeadline = *value;
      } else {
        bad("seconds, such as 120 or 2.5");
      }
    } else if (key == "connect_timeout" || key == "timeout") {
      const auto value = Seconds(entry.value);
      if (!value) {
        bad("seconds, such as 10 or 2.5");
      } else {
        (key == "timeout" ? config.timeout : config.connectTimeout) = *value;
      }
    } else if (key == "max_size") {
      if (const auto value = Bytes(entry.value)) {
        config.maxBytes = *value;
      } else {
        bad("bytes from 1K to 1024M, such as 8M or 512K");
      }
    } else if (key == "host_connections") {
      if (const auto value = WholeNumber(entry.value, 1, 16)) {
        config.hostConnections = *value;
      } else {
        bad("a whole number from 1 to 16");
      }
    } else if (key == "allow_private") {
      // The word that could not be taken comes back in `word`, so the message can name it when the
      // line lists several hosts.
      if (std::string word; !config.allowed.Add(entry.value, &word)) {
        bad("\"" + word + "\" is neither a host name nor an address or range such as 192.168.1.0/24 or fd00::/8");
      }
    } else if (key == "opml") {
      if (entry.value.empty()) {
        bad("the name of an OPML file");
      } else {
        // The whole entry is kept, since its line number is needed for errors and for the feeds
        // found in the file.
        opmlFiles.push_back(entry);
      }
    } else if (key == "time_zone") {
      if (KnownTimeZone(entry.value)) {
        config.timeZone = entry.value;
      } else {
        bad("a zone of the system's time zone database, such as Europe/Paris or UTC");
      }
    } else {
      error(entry.line, "unknown key \"" + key + "\" in [feeds]: a category (headline ... weather or 1 ... 19), "
                        "stories, CATEGORY.stories, connect_timeout, timeout, max_size, host_connections, "
                        "min_interval, CATEGORY.min_interval, contact, time_zone, fulltext, CATEGORY.fulltext, fulltext_lines, "
                        "fulltext_max, fulltext_deadline, "
                        "allow_private, max_age, CATEGORY.max_age or opml");
    }
  }
  // After the whole section: max_size may come after the files it limits.
  for (const settings::Entry& entry : opmlFiles) {
    // A relative name is looked up in `folder`; an absolute one replaces it, as the path operator
    // works.
    const OpmlOutcome opml = ReadOpmlFile(folder / entry.value, config.maxBytes);
    if (!opml.ok) {
      error(entry.line, entry.value + ": " + opml.problem);
      continue;
    }
    for (const OpmlFeed& feed : opml.feeds) {
      if (feed.category) {
        // The line recorded is that of the opml entry in the settings. A feed the section already
        // lists itself keeps its place and line and only gains the category.
        addFeed(feed.url, *feed.category, entry.line);
      } else {
        // An outline without a place is no error: the other feeds still run, and the outline is
        // only reported.
        config.unplaced.push_back({entry.value, feed.title, feed.url, feed.problem});
      }
    }
  }
  for (std::size_t c = 0; c < config.stories.size(); ++c) {
    // A category's own value comes first, then the section's, then the default. With "stories =
    // 30" and "technol.stories = 10", technol keeps 10 and the others 30. A category's "max_age =
    // 0" also counts as set, so it lifts a general limit of 14 days.
    config.stories[c] = ownStories[c].value_or(allStories.value_or(kDefaultStories));
    config.fullText[c] = ownFullText[c].value_or(allFullText.value_or(false));
    config.maxAge[c] = ownMaxAge[c].value_or(allMaxAge.value_or(0));
    config.minInterval[c] = ownMinInterval[c].value_or(allMinInterval.value_or(0));
  }
  // Told only when nothing else is wrong, as a refused address or OPML file may be the very reason
  // that no feed is left.
  if (out.errors.empty() && config.feeds.empty()) error(0, "no feeds listed in [feeds]");
  return out;
}

ConfigOutcome LoadFeedsConfig(const std::filesystem::path& folder) {
  const settings::File file = settings::Read(folder);
  if (!file.path) {
    ConfigOutcome out;
    out.errors.push_back((folder / settings::kFileName).string() + ": no settings file (any letter case) in this folder");
    return out;
  }
  // The folder of the file actually found is passed on, so OPML names are relative to the settings
  // file.
  return ReadFeedsConfig(file, file.path->string(), file.path->parent_path());
}

std::optional<FeedsConfig> LoadFeedsConfigOrTell(const std::filesystem::path& folder, std::ostream& err) {
  ConfigOutcome settings = LoadFeedsConfig(folder);
  // The config is a member of a local, which a return does not move by itself; without the move it
  // would be copied.
  if (settings.errors.empty()) return std::move(settings.config);
  for (const auto& e : settings.errors) err << "newsdawn-feeds: " << e << '\n';
  return std::nullopt;
}

}  // namespace nd::feeds
