// Keys from a terminal in raw mode, decoded from the bytes it sends.
//
// Arrow, function and other special keys arrive as escape sequences; each is taken whole and
// reported as one ignored key, so none of its bytes reach an answer. A lone Esc is told from the
// start of a sequence by the pause after it.
#pragma once

#include <chrono>
#include <optional>

#include "setup/InputBytes.h"

namespace nd::setup {

struct Key {
  enum class Kind { Character, Enter, Backspace, Escape, Ignored };
  Kind kind;
  char byte = 0;  // for Character
};

class KeyReader {
 public:
  // Terminals send a sequence in one piece; a human cannot follow Esc with another key this fast.
  static constexpr std::chrono::milliseconds kSequenceGap{100};

  explicit KeyReader(InputBytes& input);

  Key Next();

 private:
  char NextByte();
  Key AfterEscape();
  void SkipControlSequence();

  InputBytes& input_;
  std::optional<char> held_;  // a byte read ahead that begins the next key
};

}  // namespace nd::setup
