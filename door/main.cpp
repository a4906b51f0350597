// The door: builds a session from the real platform parts and runs it.
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <string_view>

#include "door/check/FolderCheck.h"
#include "door/link/Clock.h"
#include "door/link/Console.h"
#include "door/link/EventLoop.h"
#include "door/link/PortDevices.h"
#include "door/link/SerialKit.h"
#include "door/link/Signals.h"
#include "door/link/StandardDescriptors.h"
#include "door/link/StandardError.h"
#include "door/link/SysopTerminal.h"
#include "door/screens/RunSession.h"
#include "door/screens/SeenStories.h"
#include "door/session/Session.h"
#include "door/session/Startup.h"
#include "shared/Version.h"

namespace {

// The console draws code page 437 glyphs as UTF-8; without a UTF-8 locale ncursesw cannot show them.
// Character handling is the one part of the locale the door uses: every text it writes is its own, and
// the error log stays in one language whatever the host's locale, so the other categories (each a file
// to look up at start) stay "C".
void UseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// How long the last screen (the farewell) stays up before the terminal is given back.
constexpr nd::Millis kLastScreenLinger = 500;

}  // namespace

int main(int argc, char** argv) {
  nd::OpenClosedStandardDescriptors();
  // "--version", exactly and alone, is the one command line the door does not take as its argument: a
  // BBS always passes LOCAL, a drop file or a configuration path, and the argument is upper-cased, so a
  // configuration file of that name still opens as "./--version" or "--VERSION".
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    const std::string text = "newsdawn " + std::string(nd::kReleaseVersion) + "\n";
    return write(STDOUT_FILENO, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
  }
  // "--help" the same way: a BBS never passes it, and it touches nothing.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    return write(STDOUT_FILENO, nd::kHelp.data(), nd::kHelp.size()) == static_cast<ssize_t>(nd::kHelp.size()) ? 0 : 1;
  }
  // "--check" as the first argument, exactly, looks at the door's folder instead (see FolderCheck.h).
  if (const auto check = nd::check::CheckArguments(argc, argv)) return nd::check::RunCheck(*check);
  // "--caller-file NAME": where the story viewer keeps what that caller has seen, for a sysop who
  // wants the door to forget it (the file may be deleted at any time).
  if (argc == 3 && std::string_view(argv[1]) == "--caller-file") {
    const std::string name = nd::SeenStories::FileNameFor(argv[2]);
    const std::string text = name.empty() ? std::string() : std::string(nd::kCallersFolder) + "/" + name + "\n";
    return !name.empty() && write(STDOUT_FILENO, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
  }
  const std::string argument = nd::TakeArgument(argc, argv);
  if (argument.empty()) {
    [[maybe_unused]] auto ignored = write(STDOUT_FILENO, nd::kRefusal.data(), nd::kRefusal.size());
    // Someone typing the bare command learns what it takes; a host's log never gets the line. A
    // terminal may be a caller's, but a usage line holds nothing private.
    if (isatty(STDERR_FILENO) == 1) ignored = write(STDERR_FILENO, nd::kUsageLine.data(), nd::kUsageLine.size());
    return 0;
  }
  UseUtf8Locale();
  nd::StopSignals signals;
  nd::StandardError standardError;
  {
    nd::SystemClock clock;
    nd::EpollWaiter waiter(clock);
    nd::Console console;
    nd::SysopTerminal terminal;
    nd::EventLoop events(clock, waiter, &terminal, &terminal, console);
    events.SetConsoleOpener([&terminal](int callerFd) { terminal.Open(callerFd); });
    // With no terminal to draw on, the console's model is not kept: nobody could look at it.
    terminal.WhenUnseen([&console] { console.SetUnseen(); });
    {
      nd::SerialKit kit(nd::OpenPortDevice);
      kit.SetBeforeClose([&events](int fd) { events.ForgetDescriptor(fd); });
      nd::Session session(console, events, kit);
      session.standardError = &standardError;
      nd::RunSession(session, argument);
    }
    if (terminal.Shown()) events.Pause(kLastScreenLinger);
  }
  // The sysop's terminal is given back by now: complaints for it come below the door's last screen.
  standardError.Finish();
  return 0;
}
