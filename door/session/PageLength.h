// How many lines of news make a page for this call.
#pragma once

#include "door/session/Session.h"

namespace nd {

// Sets PageLines once the caller's terminal has been asked (see ChooseCallerCharset): page_lines when it
// is a number; for "auto" the screen's rows less four (the empty line and the prompt below a page, and
// a row to spare each side), from the terminal's report or else the drop file's screen length, within
// the setting's bounds; with neither, the standard 21, which fits a 25-row screen as the door always
// did. The sysop's console keeps its window whatever the page: a longer page scrolls there.
void ChoosePageLines(Session& s);

}  // namespace nd
