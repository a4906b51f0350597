// Typed input from both keyboards, the sysop's and the caller's, with echo, backspace and the
// three-minute inactivity limit.
#pragma once

#include <string_view>

#include "door/session/Session.h"

namespace nd {

// Reads a line (or, with HotKeyMode "ON", one key) into InputLine.
void GetLine(Session& s);
// The same without flushing the caller's type-ahead first: for a prompt that flushed it before it went
// out, so that an answer sent the moment the prompt arrives is the answer, however soon that is.
void GetLineFlushed(Session& s);
// answerKeys (upper case), when given, are the keys that answer on their own: in hot-key mode only they
// answer and every other key is dropped unechoed; in line mode one of them typed first answers at once,
// as a hot key does with HotKeyNewLine "N", while any other first key starts a line as usual.
void GetLineFlushed(Session& s, std::string_view answerKeys);
// "Press [ENTER] to continue..." and a line read whose text is ignored.
void WaitForEnter(Session& s);

}  // namespace nd
