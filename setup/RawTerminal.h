// A terminal put into the mode the answer editor needs for as long as this object lives: keys
// arrive one at a time without the terminal echoing or editing them. Ctrl-C still raises SIGINT;
// Ctrl-Z, Ctrl-\ and Ctrl-S/Ctrl-Q become plain control keys, which the editor ignores, so the
// program is never suspended, killed or frozen while the terminal is raw.
#pragma once

#include <termios.h>

namespace nd::setup {

class RawTerminal {
 public:
  explicit RawTerminal(int fd);  // throws std::system_error when the mode cannot be set
  ~RawTerminal();                // puts the former mode back
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  int fd_;
  termios saved_{};
};

}  // namespace nd::setup
