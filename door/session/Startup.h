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

// The constants every session starts with: the title, the version, the line end and the rubouts.
void SetConstants(Session& s);

// The start-up steps after the constants, up to the carrier check and the caller's character set
// before the title page. Failures are thrown; the caller arms the trap around this and the screens.
void StartSession(Session& s, const std::string& argument);

}  // namespace nd
