// SIGINT, SIGTERM and SIGHUP end the setup program through the normal unwinding, which restores
// the terminal on its way out, instead of killing it with the terminal left in raw mode.
//
// The signals are held blocked while the program works and let through only while it waits for
// input (see InputBytes), so a signal can never fall between checking for it and starting to wait.
// A signal that was ignored when the program started (as for a background job) stays ignored.
#pragma once

#include <signal.h>

#include <array>

namespace nd::setup {

class EndingSignals {
 public:
  EndingSignals();   // one instance per process
  ~EndingSignals();  // gives back the previous handlers and mask
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // The mask to wait with: the previous one, less the ending signals.
  const sigset_t& WaitMask() const { return waitMask_; }
  // True once one of the signals has arrived.
  bool Arrived() const;

 private:
  static constexpr std::array kSignals{SIGINT, SIGTERM, SIGHUP};

  sigset_t previousMask_{};
  sigset_t waitMask_{};
  std::array<struct sigaction, kSignals.size()> previousActions_{};
};

}  // namespace nd::setup
