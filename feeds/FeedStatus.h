// What the sysop asks of a door folder without fetching anything: how each feed has fared
// (--status), and every feed as an OPML file for another reader (--export-opml).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "feeds/FeedSettings.h"
#include "feeds/board/FeedState.h"
#include "feeds/FeedsRun.h"

namespace nd::feeds {

// A feed's line: "ok", "failing" (its last reading failed) or "new" (never read), its categories,
// its address (and the feed its page announced), when it was last read and last failed and why,
// the stories kept and when it is asked next. `memory` is what the state holds of it, if anything;
// `minInterval` (seconds) the least time between two of its requests.
std::string StatusLine(const FeedSource& feed, const FeedMemory* memory, std::int64_t now, std::int64_t minInterval = 0);

// One line per configured feed (its category, address, last success, last failure and why, the
// stories kept, when it is asked next), the outlines of OPML files left unplaced, then the article
// cache's size and oldest entry. 1 when some feed's last reading failed.
int ShowStatus(const RunOptions& options, std::ostream& out, std::ostream& err);

// Every configured feed as OPML 2.0 on `out`.
int ExportFeeds(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace nd::feeds
