// What one run leaves for the next, in a small file in the door's folder: each feed's ETag and
// Last-Modified, sent back as a conditional request, and the items it last read, so that a feed
// answering 304 (or failing) still gives its category its last good stories.
#pragma once

#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/read/FeedItem.h"
#include "feeds/board/NewsFileWriter.h"
#include "shared/FeedFiles.h"

namespace nd::feeds {

using feedfiles::kStateFileName;

// How a feed has fared, for the sysop's --status; kept for a feed that never gave a story too.
struct FeedHealth {
  std::int64_t lastSuccess = 0;  // seconds since 1970; 0: never
  std::int64_t lastFailure = 0;
  std::string failure;  // why it last failed
  // The feed that the page at the feed's address announced, asked for instead until it fails.
  std::string found;

  bool Empty() const { return lastSuccess == 0 && lastFailure == 0 && found.empty(); }
};

// When a feed is asked again: what its server asked for (Retry-After), the back-off after failures
// in a row, a 410 Gone, and where a permanent redirect sent it. Times in seconds since 1970.
struct FeedAsking {
  std::int64_t askedAt = 0;     // when it was last asked; 0: never
  std::int64_t retryAfter = 0;  // not asked before then; 0: no wait
  int failures = 0;             // failures in a row that count for the back-off
  bool gone = false;            // answered 410 Gone: not asked again
  std::string movedTo;          // a permanent redirect's target, asked instead of the feed's address
  bool movedPrivate = false;    // the feed's own origin was on a non-public address when it moved
};

struct FeedMemory {
  std::string etag;
  std::string lastModified;
  ParsedFeed feed;
  std::size_t keep = 0;  // how many items the run that read it kept at most; 0: it has none
  FeedHealth health;
  FeedAsking asking;
};

// The longest a server's Retry-After keeps a feed waiting.
inline constexpr std::int64_t kMaxRetryWait = 7 * 24 * 60 * 60;

// The back-off after `failures` failures in a row: 15 minutes, doubled for each further one, at most
// a day.
std::int64_t BackOffSeconds(int failures);

// When a feed will next be asked, at `now` or later (`now` when it is due); none when it is gone.
// `minInterval` is the least time between two requests for it (min_interval).
std::optional<std::int64_t> NextAsk(const FeedAsking& asking, std::int64_t minInterval, std::int64_t now);

using FeedStates = std::map<std::string, FeedMemory>;  // by feed address

// What one feed may keep in the state, in bytes of the file: its stories up to this, and no more
// whatever a feed's size may be (max_size). The reader refuses a feed past it, so every state the
// tool writes is one it reads.
inline constexpr std::size_t kMaxFeedState = 16u * 1024 * 1024;

// Drops a feed's last stories (its oldest, in the order its reader leaves them) until what it keeps
// fits in its part of the state.
void FitForState(const std::string& url, FeedMemory& memory);

// The state, line by line as it is made; a feed that would not fit is written only as far as it fits.
void WriteState(const FeedStates& states, const TextOut& out);
std::string StateText(const FeedStates& states);  // the same, whole

// One of the tool's own files in the folder, whole: empty when there is none; `damaged` is set
// when it cannot be read or is past `maxSize` (nothing of it is read then).
std::string ReadToolFile(const std::filesystem::path& folder, const char* name, std::uintmax_t maxSize, bool* damaged);

// A value as one line of the tool's files (backslash, line ends and tabs escaped), and back.
std::string EscapedValue(std::string_view text);
std::string UnescapedValue(std::string_view text);

// The next whole line of one of the tool's files, taken off the front of `text`: none at the end, nor
// for a last line without its line end (a file cut off while it was written is damaged).
std::optional<std::string_view> NextToolFileLine(std::string_view& text);
// A damaged file gives every feed that could still be read whole (a feed of the tool's own file is
// never taken from a part cut off or changed); `damaged` says that some were not.
FeedStates ParseState(std::string_view text, bool* damaged = nullptr);

// The file is read piece by piece, never held whole.

FeedStates LoadState(const std::filesystem::path& folder, bool* damaged = nullptr);

}  // namespace nd::feeds
