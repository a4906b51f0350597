/*
 * Forwards drawing, output and keys to an optional terminal view, which a hang-up destroys for
 * good.
 */
#include "door/link/SysopTerminal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace nd {

bool IsConsoleTerminal(int fd) {
  struct stat line {};
  if (fd < 0 || fstat(fd, &line) != 0 || !S_ISCHR(line.st_mode)) return false;
  for (int own : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat mine {};
    // Device numbers match even when the terminal was opened under another name.
    if (fstat(own, &mine) == 0 && S_ISCHR(mine.st_mode) && mine.st_rdev == line.st_rdev) return true;
  }
  return false;
}

void SysopTerminal::Open(int callerFd) {
  if (!view_ && !hungUp_ && !IsConsoleTerminal(callerFd)) view_ = TerminalView::OpenIfTerminal();
  if (!view_) Unseen();
}

void SysopTerminal::Unseen() {
  // Emptied before the call, so the callback runs once even if both Open() and HangUp() get here.
  if (auto unseen = std::exchange(unseen_, {})) unseen();
}

void SysopTerminal::Render(const Console& console) {
  if (!view_) return;
  view_->Render(console);
  if (view_->HungUp()) HangUp();
}

void SysopTerminal::PushOutput() {
  if (!view_) return;
  view_->PushOutput();
  if (view_->HungUp()) HangUp();
}

std::vector<KeyPress> SysopTerminal::TakeKeys() {
  if (!view_) return {};
  return view_->TakeKeys();
}

void SysopTerminal::HangUp() {
  hungUp_ = true;
  // The view's destructor puts the terminal's modes back before the callback runs.
  view_.reset();
  Unseen();
}

}  // namespace nd
