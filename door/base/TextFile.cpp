#include "door/base/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "door/base/DosPath.h"
#include "door/base/ErrorNumbers.h"
#include "door/base/Failure.h"

namespace nd {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
// The least a file's buffer holds: one that says it is empty may still have bytes to give (a file
// in /proc, one that grows).
constexpr std::size_t kLeastBuffer = 512;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kNul = '\0';
constexpr char kCtrlZ = '\x1a';
// A line that grows past this is measured ahead before more of it is copied.
constexpr std::size_t kLongLine = 1024 * 1024;

std::size_t BufferSizeFor(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return kBufferSize;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(size + 1, kLeastBuffer, kBufferSize));
}

const char* Find(const char* begin, const char* end, char c) {
  const void* found = std::memchr(begin, c, static_cast<std::size_t>(end - begin));
  return found != nullptr ? static_cast<const char*>(found) : end;
}
}  // namespace

TextReader::TextReader(UniqueFd fd, std::string name)
    : fd_(std::move(fd)), name_(std::move(name)), capacity_(BufferSizeFor(fd_.Get())) {
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
}

void TextReader::FindRare() {
  // NUL and Ctrl-Z are rare: looked for once through what was read, and again only once passed.
  if (rareKnown_ && rareAt_ >= pos_) return;
  const char* begin = buffer_.get() + pos_;
  const char* end = buffer_.get() + end_;
  rareAt_ = static_cast<std::size_t>(std::min(Find(begin, end, kNul), Find(begin, end, kCtrlZ)) - buffer_.get());
  rareKnown_ = true;
}

std::size_t TextReader::TakePlainLines(std::size_t most, std::string_view& run) {
  run = {};
  if (sawCtrlZ_ || pos_ == end_) return 0;
  FindRare();
  const char* data = buffer_.get();
  const char* end = data + end_;
  const char* at = data + pos_;
  std::size_t lines = 0;
  while (lines < most) {
    const char* cr = Find(at, end, kCR);
    if (end - cr < 2 || cr[1] != kLF || cr > data + rareAt_ || Find(at, cr, kLF) != cr) break;
    at = cr + 2;
    ++lines;
  }
  run = std::string_view(data + pos_, static_cast<std::size_t>(at - (data + pos_)));
  pos_ += run.size();
  linesRead_ += static_cast<int>(lines);
  return lines;
}

const char* TextReader::NextSpecial() {
  const char* begin = buffer_.get() + pos_;
  const char* end = buffer_.get() + end_;
  FindRare();
  const char* stop = std::min<const char*>(Find(begin, end, kCR), buffer_.get() + rareAt_);
  // An LF past the first CR cannot come first: looked for only before it.
  return Find(begin, stop, kLF);
}

bool TextReader::Fill() {
  if (physicalEnd_) return false;
  for (;;) {
    const ssize_t got = read(fd_.Get(), buffer_.get(), capacity_);
    if (got > 0) {
      if (readEnd_ >= 0) readEnd_ += got;
      pos_ = 0;
      end_ = static_cast<std::size_t>(got);
      rareKnown_ = false;
      return true;
    }
    if (got == 0) {
      physicalEnd_ = true;
      return false;
    }
    if (errno != EINTR) FailWithErrno(errno, "reading " + name_);
  }
}

std::size_t TextReader::BytesToNextLineEnd() const {
  off_t offset = lseek(fd_.Get(), 0, SEEK_CUR);
  if (offset < 0) return 0;  // not seekable: the line grows as it is read
  std::vector<char> ahead(kBufferSize);
  std::size_t distance = 0;
  for (;;) {
    const ssize_t got = pread(fd_.Get(), ahead.data(), ahead.size(), offset);
    if (got <= 0) return distance;
    const char* stop =
        std::find_if(ahead.data(), ahead.data() + got, [](char c) { return c == kCR || c == kLF || c == kCtrlZ; });
    // NUL bytes are dropped by the reader: counted, a zero-filled tail would reserve memory for nothing.
    const char* begin = ahead.data();
    distance += static_cast<std::size_t>((stop - begin) - std::count(begin, stop, kNul));
    if (stop != ahead.data() + got) return distance;
    offset += got;
  }
}

std::int64_t TextReader::Offset() const {
  if (readEnd_ < 0) readEnd_ = lseek(fd_.Get(), 0, SEEK_CUR);
  if (readEnd_ < 0) return -1;
  return readEnd_ - static_cast<std::int64_t>(end_ - pos_);
}

bool TextReader::AtEnd() {
  if (sawCtrlZ_) return true;
  if (pos_ == end_ && !Fill()) return true;
  if (buffer_[pos_] == kCtrlZ) {
    sawCtrlZ_ = true;
    return true;
  }
  return false;
}

std::string TextReader::ReadLine() {
  std::string line;
  ReadLine(line);
  return line;
}

void TextReader::ReadLine(std::string& line) {
  if (AtEnd()) {
    throw DoorFailure{failure::InputPastEnd,
                      name_ + ": ends after " + std::to_string(linesRead_) + (linesRead_ == 1 ? " line" : " lines") +
                          ", line " + std::to_string(linesRead_ + 1) + " was wanted"};
  }
  ++linesRead_;
  line.clear();
  char ending = 0;  // the CR or LF that ended the line
  bool measured = false;
  while (ending == 0) {
    if (!measured && line.size() >= kLongLine) {
      measured = true;
      line.reserve(line.size() + (end_ - pos_) + BytesToNextLineEnd());
    }
    if (pos_ == end_ && !Fill()) return;
    // Copy the run of ordinary bytes in one go.
    const char* begin = buffer_.get() + pos_;
    const char* stop = NextSpecial();
    if (stop != begin) {
      line.append(begin, stop);
      pos_ += static_cast<std::size_t>(stop - begin);
      continue;
    }
    const char c = buffer_[pos_];
    switch (c) {
      case kCtrlZ:
        sawCtrlZ_ = true;
        return;
      case kNul: {
        // A run of NULs (a zero-filled tail) goes in one step, as ordinary text does.
        const char* run = buffer_.get() + pos_;
        pos_ += static_cast<std::size_t>(
            std::find_if(run, static_cast<const char*>(buffer_.get() + end_), [](char b) { return b != kNul; }) - run);
        break;
      }
      default:  // CR or LF
        ++pos_;
        ending = c;
        break;
    }
  }
  // CR LF, and LF CR as some old editors wrote it, are one line end.
  const char partner = ending == kCR ? kLF : kCR;
  if ((pos_ < end_ || Fill()) && buffer_[pos_] == partner) ++pos_;
}

namespace {

UniqueFd OpenForReading(const std::string& path) {
  // O_NONBLOCK keeps a fifo of that name from hanging the open; it is refused below anyway.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.Valid()) FailWithErrno(errno, path);
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0) FailWithErrno(errno, path);
  if (!S_ISREG(info.st_mode)) throw DoorFailure{failure::PathFileAccess, path + ": not an ordinary file"};
  const int flags = fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// The path of the ordinary file of that name, or nothing (see IsOrdinaryFile).
std::optional<std::string> OrdinaryFilePath(std::string_view dosName) {
  std::string path;
  try {
    path = ResolveDosPath(dosName);
  } catch (const DoorFailure&) {
    return std::nullopt;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return path;
}

}  // namespace

UniqueFd OpenFileForReading(std::string_view dosName) { return OpenForReading(ResolveDosPath(dosName)); }

TextReader OpenTextFile(std::string_view dosName) {
  std::string path = ResolveDosPath(dosName);
  UniqueFd fd = OpenForReading(path);
  return TextReader(std::move(fd), std::move(path));
}

std::optional<TextReader> OpenTextFileIfPresent(std::string_view dosName) {
  std::optional<std::string> path = OrdinaryFilePath(dosName);
  if (!path) return std::nullopt;
  UniqueFd fd = OpenForReading(*path);
  return TextReader(std::move(fd), std::move(*path));
}

bool IsOrdinaryFile(std::string_view dosName) { return OrdinaryFilePath(dosName).has_value(); }

}  // namespace nd
