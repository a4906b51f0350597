// The setup program: asks the sysop three questions and writes the door's configuration and
// board-type files into the current folder. Every ending leaves the terminal as it was; the exit
// status is 1 when the input ended before the last answer, 2 for a command line it does not take,
// 0 otherwise.
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <string_view>

#include "setup/EndingSignals.h"
#include "setup/LineInput.h"
#include "setup/SetupDialog.h"
#include "setup/SetupEndings.h"
#include "setup/SetupScreen.h"
#include "shared/Version.h"

namespace {

constexpr const char* kUsage =
    "Usage: newsdawn-setup [--help | --version]\n"
    "Asks for the BBS family, the BBS's name and the drop file's path and name, then writes NEWSDAWN.cfg\n"
    "(and board.txt for families 2 to 5) into the current folder: run it in the door's folder. On a\n"
    "terminal it draws its screens; otherwise it reads the three answers as plain lines.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "  -V, --version  show the version and end\n"
    "\n"
    "Exit status: 0 the files were written, or one could not be (the message says which), 1 the input\n"
    "ended before the last answer (nothing is written), 2 a usage error.\n";

// The options stand alone, as the door's --version does: any other command line is refused before a
// screen is drawn.
int CommandLine(std::string_view argument) {
  if (argument == "--version" || argument == "-V") {
    std::cout << "newsdawn-setup " << nd::kReleaseVersion << '\n';
    return std::cout.flush() ? 0 : 1;
  }
  if (argument == "--help" || argument == "-h") {
    std::cout << kUsage;
    return std::cout.flush() ? 0 : 1;
  }
  std::cerr << "newsdawn-setup: unexpected argument \"" << argument
            << "\"\nUsage: newsdawn-setup [--help | --version]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nd::setup;
  if (argc == 2) return CommandLine(argv[1]);
  if (argc > 2) {
    std::cerr << "newsdawn-setup: too many arguments\nUsage: newsdawn-setup [--help | --version]\n";
    return 2;
  }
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
    // Answers cut short (a script's, a terminal that hung up): nothing was written, and the status
    // says so.
    screen.EndLine();
    return 1;
  } catch (const Interrupted&) {
    screen.EndLine();  // so the shell's prompt starts on a line of its own
  } catch (const std::exception& failure) {
    screen.WriteLine(failure.what());
  }
  return 0;
}
