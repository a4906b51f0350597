// Apart from the view: term.h defines names such as "lines" and "columns" as macros.
#include "door/link/TerminalType.h"

#include <curses.h>
#include <term.h>

namespace nd {

bool TerminalTypeKnown(int fd) {
  int status = 0;
  TERMINAL* before = cur_term;
  if (setupterm(nullptr, fd, &status) != OK) return false;
  del_curterm(set_curterm(before));
  return true;
}

}  // namespace nd
