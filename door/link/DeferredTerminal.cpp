/*
 * The first frame drawn settles for good whether a terminal view exists; later frames and key
 * reads go to it or do nothing.
 */
#include "door/link/DeferredTerminal.h"

#include <sys/stat.h>
#include <unistd.h>

namespace nd {

bool IsConsoleTerminal(int fd) {
  struct stat line {};
  if (fd < 0 || fstat(fd, &line) != 0 || !S_ISCHR(line.st_mode)) return false;
  for (int own : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat mine {};
    // Device numbers are compared because the line may be the same terminal opened again under
    // another descriptor.
    if (fstat(own, &mine) == 0 && S_ISCHR(mine.st_mode) && mine.st_rdev == line.st_rdev) return true;
  }
  return false;
}

void DeferredTerminal::Render(const Console& console) {
  if (!decided_) {
    // Set whatever the outcome, so a refused or failed opening is not tried again at every frame.
    decided_ = true;
    if (!IsConsoleTerminal(lineFd_())) view_ = TerminalView::OpenIfTerminal();
  }
  if (view_) view_->Render(console);
}

std::vector<KeyPress> DeferredTerminal::TakeKeys() {
  if (!view_) return {};
  return view_->TakeKeys();
}

}  // namespace nd
