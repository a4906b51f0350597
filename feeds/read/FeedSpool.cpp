/*
 * Keeps a feed's bytes in memory until they pass kSpoolInMemory and then in a temporary file, or
 * merely counts them when the feed's own file can be read again.
 */
#include "feeds/read/FeedSpool.h"

#include <fcntl.h>

#include <filesystem>
#include <system_error>

namespace nd::feeds::parsing {

void Spool::ReadAgainFrom(UniqueFd file) {
  // Taken only while nothing is kept yet: bytes added before would be missing from sourceBytes_,
  // and Replay would stop short of the end.
  if (memory_.empty() && !file_.Valid()) source_ = std::move(file);
}

void Spool::Add(std::string_view bytes) {
  if (source_.Valid()) {
    sourceBytes_ += bytes.size();
    return;
  }
  if (!file_.Valid() && memory_.size() + bytes.size() > kSpoolInMemory && !inMemoryOnly_) MoveToFile();
  if (!file_.Valid()) {
    memory_.append(bytes);
    return;
  }
  while (!bytes.empty()) {
    const ssize_t n = write(file_.Get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Spool::MoveToFile() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  UniqueFd fd(open((ec ? std::filesystem::path("/tmp") : folder).c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.Valid()) {
    inMemoryOnly_ = true;  // no such file here: memory it is, up to the size cap
    return;
  }
  file_ = std::move(fd);
  const std::string held = std::move(memory_);
  memory_ = std::string();
  // file_ must be set before this call, so that Add goes straight to its write loop and does not
  // come back here.
  Add(held);
}

}  // namespace nd::feeds::parsing
