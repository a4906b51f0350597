// Screen rows are built from pieces: a text staged in OutText and shown by one colour routine.
#pragma once

#include <string_view>

#include "door/session/Session.h"
#include "shared/Cp437.h"

namespace nd {

using ColorRoutine = void (*)(Session&);

// The screens keep their fixed texts in UTF-8 so the source stays readable; the caller and the
// console get code page 437.
inline void Piece(Session& s, std::string_view utf8, ColorRoutine show) {
  s.OutText = Cp437FromUtf8(utf8);
  show(s);
}

}  // namespace nd
