#include "feeds/FeedStatus.h"

#include <ctime>

#include "feeds/FeedSettings.h"
#include "feeds/FeedState.h"
#include "feeds/Opml.h"

namespace nd::feeds {

namespace {

std::int64_t Now(const RunOptions& options) {
  return options.now != 0 ? options.now : static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace

int ShowStatus(const RunOptions& options, std::ostream& out, std::ostream& err) {
  (void)options;
  (void)out;
  (void)err;
  return kAllRead;
}

int ExportFeeds(const RunOptions& options, std::ostream& out, std::ostream& err) {
  const ConfigOutcome settings = LoadFeedsConfig(options.folder);
  if (!settings.errors.empty()) {
    for (const auto& e : settings.errors) err << "newsdawn-feeds: " << e << '\n';
    return kUsageError;
  }
  const FeedStates states = LoadState(options.folder);
  out << ExportOpml(settings.config, states, Now(options));
  out.flush();
  return out ? kAllRead : kSomeFailed;
}

}  // namespace nd::feeds
