// The [feeds] section of newsdawn.ini: which feeds fill which category, how many stories a category
// keeps, and the limits of fetching.
//
//   [feeds]
//   technol = https://example.org/tech.xml     ; a category by its file name without ".nws"
//   15 = https://example.net/atom              ; or by its menu number; one line per feed, repeatable
//   stories = 20                               ; stories a category keeps
//   technol.stories = 10                       ; one category's
//   connect_timeout = 10                       ; seconds, per feed
//   timeout = 30                               ; seconds for the whole answer, per feed
//   max_size = 8M                              ; decoded bytes a feed may have (K and M suffixes)
//   host_connections = 1                       ; requests at once to one host, feeds and pages
//   min_interval = 0                           ; minutes: a feed is not asked again sooner
//   technol.min_interval = 120                 ; the feeds of one category
//   contact = sysop@bbs.example.org            ; named in the User-Agent (an address or URL)
//   time_zone = Europe/Paris                   ; the stories' dates in it (default: TZ, else the system's)
//   fulltext = off                             ; fetch each short story's page for its whole text
//   technol.fulltext = on                      ; one category's
//   fulltext_lines = 200                       ; the most lines one story's whole text takes
//   fulltext_max = 30                          ; pages fetched per category per run
//   fulltext_deadline = 120                    ; seconds the pages of a run may take in all
//   allow_private = 192.168.1.0/24 intranet.lan ; hosts and ranges that may be reached though not public
//   max_age = 14                               ; days: older stories are left out (0: no limit)
//   technol.max_age = 2                        ; one category's
//   opml = subscriptions.opml                  ; a reader's exported feeds (repeatable; see Opml.h)
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "feeds/fetch/AddressCheck.h"
#include "shared/Settings.h"

namespace nd::feeds {

inline constexpr int kDefaultStories = 20;
inline constexpr int kMaxStories = 500;
inline constexpr int kDefaultFullTextLines = 200;
inline constexpr int kDefaultFullTextMax = 30;
inline constexpr std::chrono::seconds kDefaultFullTextDeadline{120};
inline constexpr int kMaxAgeDays = 3650;
inline constexpr int kMaxMinInterval = 7 * 24 * 60;  // a week, in minutes
inline constexpr std::size_t kMaxContact = 200;

// Whether a contact (an e-mail address or a URL) can go into the User-Agent as it is: printable
// ASCII without blanks, parentheses or backslashes, at most kMaxContact bytes.
bool GoodContact(std::string_view contact);

struct FeedSource {
  std::string url;
  std::vector<std::size_t> categories;  // indexes into kNewsCategories, each once, in listing order
  int line = 0;                         // where the feed was first listed
};

// An outline of an OPML file that names a feed but no category (or an address the tool will not take).
struct UnplacedFeed {
  std::string file;     // the OPML file as the settings name it
  std::string title;
  std::string url;
  std::string problem;  // "names no category: \"Science\""
};

struct FeedsConfig {
  std::vector<FeedSource> feeds;                // each address once, in order of first listing
  std::array<int, 19> stories{};                // per category
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds timeout{30'000};
  std::size_t maxBytes = 8u * 1024 * 1024;
  long hostConnections = 1;
  std::array<int, 19> minInterval{};            // per category, minutes
  std::string contact;                          // the sysop's address or URL; empty: none
  std::string timeZone;  // empty: TZ's, else the system's
  std::array<bool, 19> fullText{};              // per category: fetch the article behind short stories
  int fullTextLines = kDefaultFullTextLines;
  int fullTextMax = kDefaultFullTextMax;
  std::chrono::milliseconds fullTextDeadline = kDefaultFullTextDeadline;
  AllowedAddresses allowed;  // allow_private: hosts and ranges that may be reached though not public
  std::array<int, 19> maxAge{};                 // per category: days a story is shown; 0: no limit
  std::vector<UnplacedFeed> unplaced;  // from the OPML files, in their order

  bool HasFeeds(std::size_t category) const;
  // The largest story count of the categories a feed fills: how many of its items are worth keeping.
  int StoriesFor(const FeedSource& feed) const;
  // The largest min_interval of the categories a feed fills, in minutes.
  int MinIntervalFor(const FeedSource& feed) const;
};

struct ConfigOutcome {
  FeedsConfig config;
  std::vector<std::string> errors;  // "newsdawn.ini:12: ..." each; any error makes the run a usage error
};

// Reads the [feeds] section of an already parsed settings file. `where` names the file in messages;
// `folder` is where relative OPML file names are found.
ConfigOutcome ReadFeedsConfig(const settings::File& file, const std::string& where, const std::filesystem::path& folder = ".");

// Finds, reads and checks the folder's settings file.
ConfigOutcome LoadFeedsConfig(const std::filesystem::path& folder);

// The same for a command of the tool: the settings, or none when they have faults, each told on `err`.
std::optional<FeedsConfig> LoadFeedsConfigOrTell(const std::filesystem::path& folder, std::ostream& err);

}  // namespace nd::feeds
