// The text-line reader on arbitrary bytes, checked against a plain byte-by-byte statement of the rule.
//
// The input is read twice: from a memory file in one piece, and from a packet pipe that hands it over
// in pieces of 1 to 16 bytes (the first byte picks the size), so that every line end, NUL and Ctrl-Z
// also lands on a refill of the reader's buffer.
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TextLineRule.h"
#include "door/base/Failure.h"
#include "door/base/TextFile.h"
#include "shared/UniqueFd.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "text-line reader: %s\n", what);
  std::abort();
}

void CheckReader(nd::TextReader reader, const std::vector<std::string>& expected) {
  std::size_t n = 0;
  try {
    while (!reader.AtEnd()) {
      if (n == expected.size()) Fault("more lines than the rule gives");
      if (reader.ReadLine() != expected[n]) Fault("a line differs from the rule");
      ++n;
    }
  } catch (const nd::DoorFailure&) {
    Fault("a failure before the end");
  }
  if (n != expected.size()) Fault("fewer lines than the rule gives");
  try {
    reader.ReadLine();
  } catch (const nd::DoorFailure& failure) {
    if (failure.number != nd::failure::InputPastEnd) Fault("the read past the end is not 62");
    return;
  }
  Fault("a line after the end");
}

nd::UniqueFd MemoryFile(std::string_view bytes) {
  nd::UniqueFd fd(memfd_create("text-line", MFD_CLOEXEC));
  if (!fd.Valid()) Fault("memfd_create");
  if (write(fd.Get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fault("write");
  if (lseek(fd.Get(), 0, SEEK_SET) != 0) Fault("lseek");
  return fd;
}

// A pipe in packet mode: each write is one packet and each read gives at most one, so the reader sees
// exactly these pieces. The whole input is written before reading; the pipe is sized to hold it.
nd::UniqueFd PiecesPipe(std::string_view bytes, std::size_t piece) {
  int ends[2];
  if (pipe2(ends, O_DIRECT | O_CLOEXEC) != 0) Fault("pipe2");
  nd::UniqueFd readEnd(ends[0]);
  const nd::UniqueFd writeEnd(ends[1]);
  fcntl(writeEnd.Get(), F_SETPIPE_SZ, 1 << 20);
  const long capacity = fcntl(writeEnd.Get(), F_GETPIPE_SZ);
  const auto slots = static_cast<std::size_t>(capacity / sysconf(_SC_PAGESIZE));
  if (bytes.size() > slots * PIPE_BUF) return {};  // more than the pipe holds
  piece = std::max(piece, (bytes.size() + slots - 1) / slots);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    if (write(writeEnd.Get(), bytes.data() + at, n) != static_cast<ssize_t>(n)) Fault("pipe write");
  }
  return readEnd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> expected = nd::fuzz::ExpectedLines(bytes);
  CheckReader(nd::TextReader(MemoryFile(bytes)), expected);
  const std::size_t piece = size == 0 ? 1 : data[0] % 16 + 1;
  if (nd::UniqueFd pipe = PiecesPipe(bytes, piece); pipe.Valid()) CheckReader(nd::TextReader(std::move(pipe)), expected);
  return 0;
}
