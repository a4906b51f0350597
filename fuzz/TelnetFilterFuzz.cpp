// The telnet filter on an arbitrary client stream. Besides faults, checks what must hold whatever the
// client sends: the stream handed over in pieces (byte 0 picks their size, 1 to 16) gives exactly what
// it gives in one piece; that equals a plain two-pass statement of the rule (commands out, then CR LF
// and CR NUL to CR); and the door's own output, 255 doubled, comes back unchanged when it holds no CR.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/link/TelnetFilter.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "telnet filter: %s\n", what);
  std::abort();
}

// Pass 1 takes the data bytes out of the telnet stream, pass 2 joins each CR with the LF or NUL that
// follows it as data.
std::string Expected(std::string_view stream) {
  std::string data;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const auto byte = static_cast<unsigned char>(stream[i]);
    if (byte != 255) {
      data.push_back(stream[i]);
      continue;
    }
    if (++i >= stream.size()) break;
    const auto command = static_cast<unsigned char>(stream[i]);
    if (command == 255) {
      data.push_back(stream[i]);
    } else if (command >= 251 && command <= 254) {
      ++i;  // the option
    } else if (command == 250) {
      // To IAC SE; the byte after any other IAC inside belongs to the subnegotiation.
      for (++i; i < stream.size(); ++i) {
        if (static_cast<unsigned char>(stream[i]) != 255) continue;
        if (++i >= stream.size() || static_cast<unsigned char>(stream[i]) == 240) break;
      }
    }
  }
  std::string keys;
  for (std::size_t i = 0; i < data.size(); ++i) {
    keys.push_back(data[i]);
    if (data[i] == '\r' && i + 1 < data.size() && (data[i + 1] == '\n' || data[i + 1] == '\0')) ++i;
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string whole;
  nd::TelnetFilter once(true);
  once.FromLine(stream, whole);

  std::string pieces;
  nd::TelnetFilter inPieces(true);
  for (std::size_t at = 0; at < stream.size(); at += piece) inPieces.FromLine(stream.substr(at, piece), pieces);

  if (pieces != whole) Fault("pieces and one piece differ");
  if (whole != Expected(stream)) Fault("the keys differ from the rule");

  if (stream.find('\r') == std::string_view::npos) {
    std::string scratch;
    nd::TelnetFilter out(true);
    const std::string_view sent = out.ToLine(stream, scratch);
    std::string back;
    nd::TelnetFilter in(true);
    in.FromLine(sent, back);
    if (back != stream) Fault("doubled output does not come back as it was");
  }
  return 0;
}
