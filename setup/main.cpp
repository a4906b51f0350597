// The setup program: asks the sysop three questions and writes the door's configuration and
// board-type files into the current folder. Every ending leaves the terminal as it was and the
// exit status 0.
#include <unistd.h>

#include <csignal>
#include <exception>

#include "setup/EndingSignals.h"
#include "setup/LineInput.h"
#include "setup/SetupDialog.h"
#include "setup/SetupEndings.h"
#include "setup/SetupScreen.h"

int main() {
  using namespace nd::setup;
  // A screen that has gone away must not end the program before the files are written.
  std::signal(SIGPIPE, SIG_IGN);

  const EndingSignals signals;
  SetupScreen screen(STDOUT_FILENO);
  try {
    const auto input = OpenLineInput(STDIN_FILENO, signals, screen);
    RunSetup(screen, *input);
  } catch (const WriteFailure& failure) {
    screen.WriteLine(failure.what());
  } catch (const InputEnded&) {
    // Nothing more to do: a file is written only once all of its answers are in.
  } catch (const Interrupted&) {
    screen.EndLine();  // so the shell's prompt starts on a line of its own
  } catch (const std::exception& failure) {
    screen.WriteLine(failure.what());
  }
  return 0;
}
