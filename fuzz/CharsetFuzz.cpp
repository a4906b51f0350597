// The caller's character set on arbitrary input: what the caller sends, read in pieces, and what the
// door sends, encoded and read back.
//
// Byte 0 seeds the sizes of the pieces (1 to 16 bytes) the rest arrives in. Rules checked:
// - the bytes read do not depend on how the input was cut into arrivals, and nothing comes out that
//   is longer than what went in;
// - the rest taken as code page 437 text, encoded for a UTF-8 line and read back in the same pieces,
//   is that text again, and every piece of encoded output is whole characters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "door/link/CharsetFilter.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "caller's character set: %s\n", what);
  std::abort();
}

// The sizes of the arrivals the bytes come in, from a small generator seeded by byte 0.
std::vector<std::string_view> Cut(std::string_view bytes, std::uint8_t seed) {
  std::vector<std::string_view> pieces;
  std::uint32_t state = seed * 2654435761u + 1;
  while (!bytes.empty()) {
    state = state * 1103515245u + 12345u;
    const std::size_t size = 1 + (state >> 16) % 16;
    pieces.push_back(bytes.substr(0, size));
    bytes.remove_prefix(pieces.back().size());
  }
  return pieces;
}

// Everything read from the arrivals, with a line end last that finishes any sequence still held.
std::string ReadAll(const std::vector<std::string_view>& arrivals) {
  nd::CharsetFilter filter;
  std::string all;
  std::size_t fed = 0;
  auto feed = [&](std::string_view arrival) {
    fed += arrival.size();
    std::string ready;
    filter.Decode(arrival, ready);
    all += ready;
    if (all.size() > fed) Fault("more bytes read than arrived");
  };
  for (auto arrival : arrivals) feed(arrival);
  feed("\n");
  if (filter.Holding()) Fault("a line end left a sequence held");
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string_view> pieces = Cut(bytes, data[0]);

  if (ReadAll(pieces) != ReadAll({bytes})) Fault("the bytes read depend on how they arrived");

  nd::CharsetFilter out;
  out.SetUtf8(true);
  std::string encoded;
  std::string scratch;
  for (auto piece : pieces) {
    const std::string_view line = out.Encode(piece, scratch);
    // A piece of whole characters reads back on its own, with nothing held.
    nd::CharsetFilter alone;
    std::string back;
    alone.Decode(line, back);
    if (alone.Holding() || back != piece) Fault("a piece of output is not whole characters of its text");
    encoded += line;
  }
  if (ReadAll(Cut(encoded, data[0])) != std::string(bytes) + "\n") Fault("encoded text does not read back");
  return 0;
}
