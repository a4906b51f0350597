#include "door/screens/SeenStories.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>

#include "door/base/ErrorNumbers.h"
#include "door/base/Failure.h"
#include "door/screens/StoryFile.h"
#include "shared/AsciiCase.h"
#include "shared/UniqueFd.h"

namespace nd {

namespace {

constexpr std::string_view kFirstLine = "newsdawn seen stories 1\n";
constexpr std::size_t kEntrySize = 17;  // 16 hexadecimal digits and LF
// A file longer than a full one is not one of ours.
constexpr std::size_t kLongestFile = kFirstLine.size() + SeenStories::kKept * kEntrySize;
constexpr std::string_view kLockName = ".lock";

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The stories of a file's text, oldest first; nothing when it is not such a file.
std::optional<std::vector<std::uint64_t>> Parse(std::string_view text) {
  if (!text.starts_with(kFirstLine)) return std::nullopt;
  text.remove_prefix(kFirstLine.size());
  if (text.size() % kEntrySize != 0) return std::nullopt;
  std::vector<std::uint64_t> stories;
  stories.reserve(text.size() / kEntrySize);
  for (std::size_t at = 0; at < text.size(); at += kEntrySize) {
    const char* begin = text.data() + at;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(begin, begin + 16, value, 16);
    if (error != std::errc{} || end != begin + 16 || begin[16] != '\n' ||
        LowerCased({begin, 16}) != std::string_view(begin, 16)) {
      return std::nullopt;
    }
    stories.push_back(value);
  }
  return stories;
}

enum class ReadResult { Read, Missing, Failed, Damaged };

// The file's stories; an ordinary file only, never followed through a link.
ReadResult ReadFile(const std::filesystem::path& path, std::vector<std::uint64_t>& stories, int& error) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid()) {
    error = errno;
    return error == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  }
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > kLongestFile) {
    return ReadResult::Damaged;
  }
  std::string text(kLongestFile + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    const ssize_t got = read(fd.Get(), text.data() + size, text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return ReadResult::Failed;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
    if (size == text.size()) return ReadResult::Damaged;
  }
  text.resize(size);
  auto parsed = Parse(text);
  if (!parsed) return ReadResult::Damaged;
  stories = std::move(*parsed);
  return ReadResult::Read;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

std::string SeenStories::FileNameFor(std::string_view callerName) {
  // The same caller whatever the case and the blanks around the name the host writes.
  std::string name = UpperCased(callerName);
  name.erase(0, name.find_first_not_of(' '));
  name.erase(name.find_last_not_of(' ') + 1);
  return name.empty() ? std::string() : Hex(HashOf(name));
}

SeenStories::SeenStories(std::filesystem::path folder, std::string_view callerName, Complaint complain)
    : folder_(std::move(folder)), fileName_(FileNameFor(callerName)), complain_(std::move(complain)) {
  if (fileName_.empty()) return;
  const std::filesystem::path path = folder_ / fileName_;
  std::vector<std::uint64_t> stories;
  int error = 0;
  switch (ReadFile(path, stories, error)) {
    case ReadResult::Read:
      for (const std::uint64_t story : stories) Take(story);
      break;
    case ReadResult::Missing:
      break;
    case ReadResult::Failed:
      complain_(FailureNumberOf(error), ErrnoDetail(path.string(), error) + ", nothing seen");
      break;
    case ReadResult::Damaged:
      complain_(failure::PathFileAccess, path.string() + ": damaged, read as nothing seen");
      break;
  }
}

void SeenStories::Take(std::uint64_t story) {
  if (seen_.insert(story).second) order_.push_back(story);
}

void SeenStories::Add(std::uint64_t story) {
  if (Seen(story)) return;
  Take(story);
  if (!fileName_.empty()) Write();
}

std::optional<SeenStories::WriteFailure> SeenStories::WriteMerged() {
  const auto failure = [](const std::filesystem::path& subject) { return WriteFailure{subject.string(), errno}; };
  const std::filesystem::path path = folder_ / fileName_;
  const std::filesystem::path lockPath = folder_ / kLockName;
  const std::filesystem::path newPath = folder_ / (fileName_ + ".new");
  if (mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST) return failure(folder_);
  // The lock is a file of its own, so that the caller's file can be replaced while it is held.
  const UniqueFd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666));
  if (!lock.Valid()) return failure(lockPath);
  while (flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return failure(lockPath);
  }
  // What another node wrote since this one read the file counts too: its stories go first, in their
  // order, and this node's follow.
  std::vector<std::uint64_t> theirs;
  int ignored = 0;
  if (ReadFile(path, theirs, ignored) == ReadResult::Read) {
    std::vector<std::uint64_t> mine = std::move(order_);
    order_.clear();
    seen_.clear();
    for (const std::uint64_t story : theirs) Take(story);
    for (const std::uint64_t story : mine) Take(story);
  }
  if (order_.size() > kKept) {
    const auto oldest = order_.end() - static_cast<std::ptrdiff_t>(kKept);
    for (auto it = order_.begin(); it != oldest; ++it) seen_.erase(*it);
    order_.erase(order_.begin(), oldest);
  }
  std::string text(kFirstLine);
  text.reserve(kFirstLine.size() + order_.size() * kEntrySize);
  for (const std::uint64_t story : order_) text += Hex(story) + '\n';
  UniqueFd out(open(newPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666));
  if (!out.Valid()) return failure(newPath);
  // Not synced to the disk first: that costs tens of milliseconds a story on a busy disk, and what a
  // crash could cost instead is a caller's marks (a file cut short reads as damaged: nothing seen).
  if (!WriteAll(out.Get(), text) || !out.Close() || rename(newPath.c_str(), path.c_str()) != 0) {
    const WriteFailure failed = failure(newPath);
    unlink(newPath.c_str());
    return failed;
  }
  return std::nullopt;
}

void SeenStories::Write() {
  const std::optional<WriteFailure> failed = WriteMerged();
  if (!failed || writeFailed_) return;
  writeFailed_ = true;
  complain_(FailureNumberOf(failed->error),
            ErrnoDetail(failed->subject, failed->error) + ", what this call opened is not kept");
}

}  // namespace nd
