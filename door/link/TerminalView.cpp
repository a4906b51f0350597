#include "door/link/TerminalView.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>

#include "door/link/PcKeys.h"
#include "shared/Cp437.h"

namespace nd {

namespace {

// PC colour numbers put blue in bit 0 and red in bit 2; curses has them the other way round.
short CursesColor(int pc) { return static_cast<short>(((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2)); }

}  // namespace

std::unique_ptr<TerminalView> TerminalView::OpenIfTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  return std::make_unique<TerminalView>(Token{});
}

TerminalView::TerminalView(Token) {
  // Escape sequences of special keys arrive together; a lone Esc should not wait long.
  set_escdelay(25);
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
      colorMode_ = 16;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
          init_pair(static_cast<short>(1 + fg + 16 * bg), static_cast<short>(CursesColor(fg & 7) + (fg & 8)),
                    CursesColor(bg));
        }
      }
    } else if (COLOR_PAIRS > 64) {
      colorMode_ = 8;
      for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 8; ++fg) {
          init_pair(static_cast<short>(1 + fg + 8 * bg), CursesColor(fg), CursesColor(bg));
        }
      }
    }
  }
}

TerminalView::~TerminalView() {
  curs_set(1);
  endwin();
}

short TerminalView::PairFor(std::uint8_t attribute, bool& bold) const {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  bold = false;
  if (colorMode_ == 16) return static_cast<short>(1 + fg + 16 * bg);
  if (colorMode_ == 8) {
    bold = (fg & 8) != 0;
    return static_cast<short>(1 + (fg & 7) + 8 * bg);
  }
  bold = (fg & 8) != 0;
  return 0;
}

void TerminalView::Render(const Console& console) {
  if (!mustRedraw_ && console.Generation() == drawnGeneration_) return;
  drawnGeneration_ = console.Generation();
  if (mustRedraw_) {
    clearok(curscr, TRUE);
    mustRedraw_ = false;
  }
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  const int rows = std::min(height, Console::kRows);
  const int columns = std::min(width, Console::kColumns);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Console::Cell& cell = console.At(r, c);
      bool bold = false;
      const short pair = PairFor(cell.attribute, bold);
      const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(cell.glyph)), L'\0'};
      cchar_t out{};
      setcchar(&out, glyph, bold ? A_BOLD : A_NORMAL, pair, nullptr);
      mvadd_wch(r - 1, c - 1, &out);
    }
  }
  const int wantCursor = console.CursorVisible() ? 1 : 0;
  if (wantCursor != cursorState_) {
    curs_set(wantCursor);
    cursorState_ = wantCursor;
  }
  move(std::min(console.CursorRow(), rows) - 1, std::min(console.CursorColumn(), columns) - 1);
  refresh();
}

std::vector<KeyPress> TerminalView::TakeKeys() {
  std::vector<KeyPress> keys;
  for (;;) {
    wint_t key = 0;
    const int status = get_wch(&key);
    if (status == ERR) break;
    if (status == KEY_CODE_YES && key == KEY_RESIZE) {
      mustRedraw_ = true;
      continue;
    }
    if (auto press = PcKeyFromCurses(status, static_cast<unsigned int>(key))) keys.push_back(std::move(*press));
  }
  return keys;
}

}  // namespace nd
