#include "setup/KeyReader.h"

namespace nd::setup {

namespace {

constexpr char kEscape = 27;

Key::Kind KindOf(char byte) {
  switch (byte) {
    case '\r':
    case '\n':
      return Key::Kind::Enter;
    case 8:     // Ctrl-H, what some terminals send for Backspace
    case 127:  // DEL, what most terminals send for Backspace
      return Key::Kind::Backspace;
    case kEscape:
      return Key::Kind::Escape;
    default:
      return static_cast<unsigned char>(byte) < 32 ? Key::Kind::Ignored : Key::Kind::Character;
  }
}

}  // namespace

KeyReader::KeyReader(InputBytes& input) : input_(input) {}

Key KeyReader::Next() {
  const char byte = NextByte();
  const Key::Kind kind = KindOf(byte);
  if (kind == Key::Kind::Escape) return AfterEscape();
  return {kind, byte};
}

char KeyReader::NextByte() {
  if (!held_) return input_.Next();
  const char byte = *held_;
  held_.reset();
  return byte;
}

Key KeyReader::AfterEscape() {
  const std::optional<char> next = input_.NextWithin(kSequenceGap);
  if (!next) return {Key::Kind::Escape};
  switch (*next) {
    case kEscape:  // Esc pressed twice: this one stands alone, the next one is looked at anew
      held_ = next;
      return {Key::Kind::Escape};
    case '[':
      SkipControlSequence();
      return {Key::Kind::Ignored};
    case 'O':  // SS3: F1 to F4 and the keypad in application mode, one final byte
      input_.NextWithin(kSequenceGap);
      return {Key::Kind::Ignored};
    default:  // Alt with a key
      return {Key::Kind::Ignored};
  }
}

// A control sequence runs to its final byte, 64 to 126. The Linux console's F1 to F5 send
// Esc [ [ and a letter, whose second '[' would otherwise pass for that final byte.
void KeyReader::SkipControlSequence() {
  bool first = true;
  while (const std::optional<char> byte = input_.NextWithin(kSequenceGap)) {
    const auto value = static_cast<unsigned char>(*byte);
    if (value < 32) {  // a control character cuts the sequence short and counts on its own
      held_ = byte;
      return;
    }
    if (value >= 64 && value <= 126 && !(first && *byte == '[')) return;
    first = false;
  }
}

}  // namespace nd::setup
