/*
 * Picks the source of answers by whether fd is a terminal; only the typed source changes the
 * terminal's mode.
 */
#include "setup/LineInput.h"

#include <unistd.h>

#include "setup/PlainLineInput.h"
#include "setup/TerminalLineInput.h"

namespace nd::setup {

std::unique_ptr<LineInput> OpenLineInput(int fd, const EndingSignals& signals, SetupScreen& screen) {
  if (::isatty(fd)) return std::make_unique<TerminalLineInput>(fd, signals, screen);
  return std::make_unique<PlainLineInput>(fd, signals, screen);
}

}  // namespace nd::setup
