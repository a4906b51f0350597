// Typed input from both keyboards, the sysop's and the caller's, with echo, backspace and the
// three-minute inactivity limit.
#pragma once

#include "door/session/Session.h"

namespace nd {

// Reads a line (or, with HotKeyMode "ON", one key) into InputLine.
void GetLine(Session& s);
// "Press [ENTER] to continue..." and a line read whose text is ignored.
void WaitForEnter(Session& s);

}  // namespace nd
