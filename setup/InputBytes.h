// Standard input as a stream of bytes: the one place the setup program waits.
//
// It waits in ppoll() with the ending signals let through, so a signal ends the wait at once and
// is turned into Interrupted; the end of input, or a terminal that has hung up, into InputEnded.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "setup/EndingSignals.h"

namespace nd::setup {

class InputBytes {
 public:
  InputBytes(int fd, const EndingSignals& signals);

  char Next();
  // The next byte if one is there within the time given.
  std::optional<char> NextWithin(std::chrono::milliseconds wait);

 private:
  // Reads more input; false when the wait (none when negative) ran out first.
  bool Fill(int waitMilliseconds);

  int fd_;
  const EndingSignals& signals_;
  std::array<char, 256> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace nd::setup
