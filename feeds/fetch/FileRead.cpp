#include "feeds/fetch/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "shared/UniqueFd.h"

namespace nd::feeds::fetching {

namespace {

// A file feed is read in pieces this large: few system calls, little memory.
constexpr std::size_t kFilePiece = 256 * 1024;

// The path a file:/// address names, its %XX escapes decoded; empty if it holds a NUL.
std::string FilePath(std::string_view url) {
  std::string path;
  std::string_view rest = url.substr(std::string_view("file://").size());
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  return path.find('\0') == std::string::npos ? path : std::string();
}

std::string_view KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

}  // namespace

// A file: feed, read straight from the file. Anything but a regular file is refused before a byte is
// read: a FIFO would block the whole run for ever, a device could be endless. The descriptor is
// opened without blocking for that reason too (opening a FIFO waits for a writer).
void ReadFile(std::size_t index, const FetchRequest& request, const FetchLimits& limits, const SinkMaker& makeSink,
              const FetchDone& done) {
  const auto started = std::chrono::steady_clock::now();
  FetchResult result;
  std::unique_ptr<BodySink> sink;
  auto finish = [&] {
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (result.status == FetchStatus::Failed && !result.refused) sink.reset();
    done(index, std::move(result), std::move(sink));
  };
  const std::string path = FilePath(request.url);
  UniqueFd fd(path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (!fd.Valid() || fstat(fd.Get(), &st) != 0) {
    result.reason = std::string("cannot be read (") + std::strerror(path.empty() ? EINVAL : errno) + ")";
    return finish();
  }
  if (!S_ISREG(st.st_mode)) {
    result.reason = "not a regular file (" + std::string(KindOfFile(st.st_mode)) + "): refused";
    return finish();
  }
  if (static_cast<std::uintmax_t>(st.st_size) > limits.maxBytes) {
    result.reason = "larger than " + Megabytes(limits.maxBytes);
    return finish();
  }
  sink = makeSink(index, "");
  sink->ReadAgainFrom(UniqueFd(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0)));
  std::string piece(kFilePiece, '\0');
  for (;;) {
    const ssize_t n = read(fd.Get(), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.reason = std::string("cannot be read (") + std::strerror(errno) + ")";
      return finish();
    }
    if (n == 0) break;
    if (result.bytes + static_cast<std::size_t>(n) > limits.maxBytes) {  // grown since it was looked at
      result.reason = "larger than " + Megabytes(limits.maxBytes);
      return finish();
    }
    result.bytes += static_cast<std::size_t>(n);
    if (!sink->Add(std::string_view(piece.data(), static_cast<std::size_t>(n)))) {
      result.refused = true;
      result.reason = "refused by its reader";
      return finish();
    }
  }
  result.status = FetchStatus::Ok;
  finish();
}

}  // namespace nd::feeds::fetching
