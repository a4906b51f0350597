/*
 * Saves the terminal's settings, applies an altered copy and puts the saved ones back on
 * destruction.
 */
#include "setup/RawTerminal.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace nd::setup {

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (tcgetattr(fd_, &saved_) != 0) throw std::system_error(errno, std::generic_category(), "terminal mode");
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_lflag |= ISIG;
  // Without ICRNL, Enter arrives as CR; without ISTRIP, bytes keep the eighth bit that UTF-8
  // needs.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  // A read returns as soon as one byte is there, with no timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) throw std::system_error(errno, std::generic_category(), "terminal mode");
}

RawTerminal::~RawTerminal() { tcsetattr(fd_, TCSANOW, &saved_); }

}  // namespace nd::setup
