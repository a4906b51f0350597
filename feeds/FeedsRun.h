// One run of the feed tool over a door's folder: settings, fetching, parsing, merging per category,
// writing the news files and the state, and what it reports on the way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

namespace nd::feeds {

struct RunOptions {
  std::filesystem::path folder = ".";
  bool dryRun = false;    // -n: say what would be written, write nothing
  bool verbose = false;   // -v: each feed and file in detail
  bool progress = false;  // a terminal: feeds done of total, on one line that is redrawn
  std::string charset = "UTF-8";  // the terminal's, for what is printed
  std::int64_t now = 0;  // the run's time (seconds since 1970); 0: the clock's
  int minInterval = 0;   // minutes: the least min_interval of every feed (--min-interval)
};

enum ExitStatus { kAllRead = 0, kSomeFailed = 1, kUsageError = 2 };

// `out` gets what was asked for (-n, -v); `err` failures, and progress when asked.
int RunFeeds(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace nd::feeds
