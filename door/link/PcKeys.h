// Keys as a PC keyboard gives them, from what ncurses decodes: Backspace is 8 whatever the terminal
// sends, Enter is 13, printable keys are their code page 437 bytes, other special keys are 0 and
// their scan code, and F10 is only the F10 event.
#pragma once

#include <optional>

#include "door/link/Keyboard.h"

namespace nd {

// status is get_wch's return value (OK or KEY_CODE_YES); nothing for keys a PC would not give.
std::optional<KeyPress> PcKeyFromCurses(int status, unsigned int key);

}  // namespace nd
