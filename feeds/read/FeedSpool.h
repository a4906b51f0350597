// A feed's bytes kept aside as they come, for a recovering parse should the strict one fail.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "shared/UniqueFd.h"

namespace nd::feeds::parsing {

// The pieces a feed's bytes are parsed and replayed in.
inline constexpr std::size_t kChunk = 64 * 1024;

// The raw bytes of a feed, kept for a recovering parse should the strict one fail: in memory up to
// kSpoolInMemory, beyond that in an unnamed temporary file, so that memory stays small whatever the
// feed's size.
class Spool {
 public:
  // The bytes are a file's that `file` reads again: nothing is kept but their count.
  void ReadAgainFrom(UniqueFd file);

  void Add(std::string_view bytes);

  // Hands the bytes over again in pieces; false when they could not all be kept.
  template <typename Take>
  bool Replay(Take&& take) {
    if (failed_) return false;
    if (source_.Valid()) return ReplayFile(source_, sourceBytes_, take);
    if (file_.Valid()) return ReplayFile(file_, static_cast<std::size_t>(-1), take);
    for (std::size_t at = 0; at < memory_.size(); at += kChunk) {
      if (!take(std::string_view(memory_).substr(at, kChunk))) break;
    }
    return true;
  }

 private:
  // At most `limit` bytes from the start of `fd`: no more than the first reading saw.
  template <typename Take>
  static bool ReplayFile(const UniqueFd& fd, std::size_t limit, Take&& take) {
    std::string piece(kChunk, '\0');
    for (std::size_t at = 0; at < limit;) {
      const ssize_t n = pread(fd.Get(), piece.data(), std::min(piece.size(), limit - at), static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0 || !take(std::string_view(piece.data(), static_cast<std::size_t>(n)))) return true;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }

  static constexpr std::size_t kSpoolInMemory = 1024 * 1024;

  void MoveToFile();

  std::string memory_;
  UniqueFd file_;
  UniqueFd source_;  // the feed's own file
  std::size_t sourceBytes_ = 0;
  bool inMemoryOnly_ = false;
  bool failed_ = false;
};

}  // namespace nd::feeds::parsing
