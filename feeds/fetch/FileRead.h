// A file: feed, read straight from its file without libcurl: FetchAll's for a request whose address
// is a file: address.
#pragma once

#include <cstddef>
#include <string>

#include "feeds/fetch/Fetcher.h"

namespace nd::feeds::fetching {

// A size limit as a reason gives it: "16 MB", "512 KB".
inline std::string Megabytes(std::size_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
  return std::to_string(bytes / 1024) + " KB";
}

// Reads the file a file: request names to `makeSink`'s sink and hands the result to `done`.
void ReadFile(std::size_t index, const FetchRequest& request, const FetchLimits& limits, const SinkMaker& makeSink,
              const FetchDone& done);

}  // namespace nd::feeds::fetching
