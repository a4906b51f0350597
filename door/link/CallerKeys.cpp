/*
 * Turns bytes into keys with a small state machine whose state_ outlives each call, so a CR LF or
 * escape sequence split between reads resumes where it stopped. Next returns at most one piece and
 * advances at; Skip drives the same machine to the end and drops the pieces.
 */
#include "door/link/CallerKeys.h"

#include <algorithm>
#include <limits>

namespace nd {

namespace {
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kDelete = 127;
constexpr unsigned char kEscape = 27;

bool Typed(unsigned char byte) { return byte >= 32 && byte != kDelete; }
}  // namespace

KeyPiece CallerKeys::Next(std::string_view bytes, std::size_t& at, std::size_t most) {
  // With 0 a typed byte would give an empty piece and leave at unmoved, so a loop like Skip's
  // would never end.
  most = std::max<std::size_t>(most, 1);
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    switch (state_) {
      case State::Plain:
        break;
      case State::AfterCr:
        // Reset before the byte is examined, so only one is absorbed: CR LF LF gives two Enters.
        state_ = State::Plain;
        if (byte == '\n' || byte == '\0') {
          ++at;
          continue;
        }
        break;
      case State::Escape:
        if (byte == '[' || byte == 'O') {
          state_ = State::Sequence;
          ++at;
          continue;
        }
        state_ = State::Plain;  // a lone ESC: what follows is a key of its own
        break;
      case State::Sequence:
        if (byte >= 0x20 && byte <= 0x3F) {
          ++at;
          continue;
        }
        state_ = State::Plain;
        if (byte >= 0x40 && byte <= 0x7E) {
          ++at;
          continue;
        }
        break;  // a control or a byte above 126 cuts the sequence short and counts on its own
    }
    if (Typed(byte)) {
      const std::size_t start = at;
      // Taking the minimum before adding start keeps the huge most from Skip from overflowing.
      const std::size_t end = start + std::min(most, bytes.size() - start);
      while (at < end && Typed(static_cast<unsigned char>(bytes[at]))) ++at;
      return {KeyPiece::Kind::Text, bytes.substr(start, at - start)};
    }
    ++at;
    switch (byte) {
      case '\r':
        state_ = State::AfterCr;
        return {KeyPiece::Kind::Enter, {}};
      case '\n':
        return {KeyPiece::Kind::Enter, {}};
      case kBackspace:
      case kDelete:
        return {KeyPiece::Kind::Erase, {}};
      case kEscape:
        state_ = State::Escape;
        break;
      default:
        break;
    }
  }
  return {};
}

void CallerKeys::Skip(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) Next(bytes, at, std::numeric_limits<std::size_t>::max());
}

}  // namespace nd
