// Typed input from both keyboards, the sysop's and the caller's, with echo, backspace and the
// three-minute inactivity limit.
#pragma once

#include "door/session/Session.h"

namespace nd {

// Reads a line (or, with HotKeyMode "ON", one key) into InputLine.
void GetLine(Session& s);
// The same without flushing the caller's type-ahead first: for a prompt that flushed it before it went
// out, so that an answer sent the moment the prompt arrives is the answer, however soon that is.
void GetLineFlushed(Session& s);
// "Press [ENTER] to continue..." and a line read whose text is ignored.
void WaitForEnter(Session& s);

}  // namespace nd
