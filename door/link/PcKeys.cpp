/*
 * Turns one ncurses read into the bytes a PC program expects: the read's status decides whether
 * the value is a special key, looked up as a scan code, or a character, converted to code page
 * 437.
 */
#include "door/link/PcKeys.h"

#include <curses.h>

#include <string>

#include "shared/Cp437.h"

namespace nd {

namespace {

KeyPress Bytes(std::string bytes) { return KeyPress{std::move(bytes), false}; }
// The braces list the string's two bytes, so the leading zero is kept as data.
KeyPress Extended(int scanCode) { return Bytes(std::string{'\0', static_cast<char>(scanCode)}); }

std::optional<int> ScanCode(unsigned int key) {
  if (key >= static_cast<unsigned>(KEY_F(1)) && key <= static_cast<unsigned>(KEY_F(9))) {
    // F1 to F9 run consecutively: F3 gives 59 + 2 = 61.
    return 59 + static_cast<int>(key - static_cast<unsigned>(KEY_F(1)));
  }
  switch (key) {
    case KEY_F(11): return 133;
    case KEY_F(12): return 134;
    case KEY_UP: return 72;
    case KEY_DOWN: return 80;
    case KEY_LEFT: return 75;
    case KEY_RIGHT: return 77;
    case KEY_HOME: return 71;
    case KEY_END: return 79;
    case KEY_PPAGE: return 73;
    case KEY_NPAGE: return 81;
    case KEY_IC: return 82;
    case KEY_DC: return 83;
    case KEY_BTAB: return 15;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<KeyPress> PcKeyFromCurses(int status, unsigned int key) {
  if (status == KEY_CODE_YES) {
    // ScanCode has no entry for F10, so without this test the key would be dropped.
    if (key == static_cast<unsigned>(KEY_F(10))) return KeyPress{{}, true};
    if (key == KEY_BACKSPACE) return Bytes("\x08");
    if (key == KEY_ENTER) return Bytes("\r");
    if (auto scan = ScanCode(key)) return Extended(*scan);
    return std::nullopt;
  }
  if (status != OK) return std::nullopt;
  if (key == 127 || key == 8) return Bytes("\x08");
  if (key == '\n' || key == '\r') return Bytes("\r");
  // Control codes pass unchanged too: Escape stays 27.
  if (key < 127) return Bytes(std::string(1, static_cast<char>(key)));
  if (auto byte = Cp437FromCodePoint(static_cast<char32_t>(key))) return Bytes(std::string(1, static_cast<char>(*byte)));
  return std::nullopt;
}

}  // namespace nd
