// Start-up: the argument, the constants, the three kinds of session and the order of their steps.
#pragma once

#include <string>
#include <string_view>

#include "door/session/Session.h"

namespace nd {

// The argument as the door takes it: the rest of the command line without leading blanks, with the
// letters a to z upper-cased. The words of argv are joined by single blanks.
std::string TakeArgument(int argc, const char* const* argv);

// What the door prints for an empty argument, before anything else is touched.
inline constexpr std::string_view kRefusal = "\nInvalid command line parameters.\n\n";

// The command lines the door takes, in two lines: after the refusal, on a terminal's standard error.
inline constexpr std::string_view kUsageLine =
    "Usage: newsdawn LOCAL | CONFIG-FILE | DROP-FILE | --version | --help\n"
    "       newsdawn --check [FOLDER] [--user NAME] | --caller-file NAME\n";

// What `newsdawn --help` prints.
inline constexpr std::string_view kHelp =
    "Usage: newsdawn LOCAL | CONFIG-FILE | DROP-FILE | --version | --help\n"
    "       newsdawn --check [FOLDER] [--user NAME] | --caller-file NAME\n"
    "\n"
    "A news reader door for a bulletin-board system. It runs in its folder, the\n"
    "current directory: the news files, board.txt, newsdawn.ini, NEWSDAWN.Err.\n"
    "\n"
    "  LOCAL             the sysop alone at the console, 999 minutes\n"
    "  CONFIG-FILE       the file newsdawn-setup writes (NEWSDAWN.cfg): the BBS's\n"
    "                    name and the drop file's path\n"
    "  DROP-FILE         a drop file named directly: DOOR32.SYS, DOOR.SYS,\n"
    "                    SFDOORS.DAT, CALLINFO.BBS, PCBOARD.SYS or DORINFOn.DEF\n"
    "  --check [FOLDER]  look at a door folder (by default the current one) as the\n"
    "                    door will read it; starts no session, writes nothing;\n"
    "                    with --user NAME also what the BBS's user may do there\n"
    "  --caller-file NAME\n"
    "                    print the file in callers/ that keeps what the caller NAME\n"
    "                    opened in the story viewer (delete it to forget the caller)\n"
    "  --version         print the version\n"
    "  --help            print this help\n"
    "\n"
    "An option counts only in lower case and as the first argument (--version and\n"
    "--help as the whole command line); anything else is the door's argument,\n"
    "upper-cased, as a BBS passes it.\n"
    "See newsdawn(1) and newsdawn(5).\n";

// The constants every session starts with: the title, the version, the line end and the rubouts.
void SetConstants(Session& s);

// The start-up steps after the constants, up to the carrier check and the caller's character set
// before the title page. Failures are thrown; the caller arms the trap around this and the screens.
void StartSession(Session& s, const std::string& argument);

}  // namespace nd
