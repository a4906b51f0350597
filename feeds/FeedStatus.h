// What the sysop asks of a door folder without fetching anything: how each feed has fared
// (--status), and every feed as an OPML file for another reader (--export-opml).
#pragma once

#include <ostream>

#include "feeds/FeedsRun.h"

namespace nd::feeds {

// One line per configured feed (its category, address, last success, last failure and why, the
// stories kept, when it is asked next), then the article cache's size and oldest entry.
int ShowStatus(const RunOptions& options, std::ostream& out, std::ostream& err);

// Every configured feed as OPML 2.0 on `out`.
int ExportFeeds(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace nd::feeds
