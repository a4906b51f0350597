#include "door/link/TerminalView.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "door/link/PcKeys.h"
#include "door/link/TerminalType.h"
#include "shared/Cp437.h"

namespace nd {

namespace {

// PC colour numbers put blue in bit 0 and red in bit 2; curses has them the other way round.
short CursesColor(int pc) { return static_cast<short>(((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2)); }

// A whole frame of 80 by 25 cells, each with its colour change, stays far below this: ncurses can
// always write a frame into the pipe without waiting for the view to read it.
constexpr int kFramePipeSize = 1024 * 1024;
constexpr int kSmallestFramePipe = 256 * 1024;
// How long the last frame (the terminal given back) may take to reach a slow terminal.
constexpr int kLastFrameMs = 200;

// Standard output's terminal as a descriptor of the view's own, so that it can be non-blocking.
UniqueFd OpenOwnTerminal() {
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISCHR(out.st_mode)) return UniqueFd();
  std::array<char, PATH_MAX> name{};
  if (ttyname_r(STDOUT_FILENO, name.data(), name.size()) != 0) return UniqueFd();
  UniqueFd fd(open(name.data(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (!fd.Valid() || fstat(fd.Get(), &opened) != 0 || opened.st_rdev != out.st_rdev) return UniqueFd();
  return fd;
}

}  // namespace

std::unique_ptr<TerminalView> TerminalView::OpenIfTerminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  auto view = std::make_unique<TerminalView>(Token{});
  if (!view->Start()) return nullptr;
  return view;
}

bool TerminalView::Start() {
  terminal_ = OpenOwnTerminal();
  if (!terminal_.Valid() || !TerminalTypeKnown(terminal_.Get()) || tcgetattr(STDIN_FILENO, &found_) != 0) {
    return false;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  frameRead_ = UniqueFd(pipeFds[0]);
  UniqueFd writeEnd(pipeFds[1]);
  if (fcntl(pipeFds[1], F_SETPIPE_SZ, kFramePipeSize) < 0 && fcntl(pipeFds[1], F_SETPIPE_SZ, kSmallestFramePipe) < 0) {
    return false;
  }
  fcntl(frameRead_.Get(), F_SETFL, O_NONBLOCK);
  frameWrite_.reset(fdopen(writeEnd.Get(), "w"));
  if (!frameWrite_) return false;
  writeEnd.Release();

  // Escape sequences of special keys arrive together; a lone Esc should not wait long.
  set_escdelay(25);
  // Unlike initscr(), newterm() reports a TERM it cannot use instead of ending the process.
  screen_ = newterm(nullptr, frameWrite_.get(), stdin);
  if (screen_ == nullptr) return false;
  set_term(screen_);

  // What raw(), noecho() and nonl() would do to the terminal, which ncurses cannot reach through the
  // pipe: keys one by one, no echo, no signals from keys, CR as it comes.
  termios keys = found_;
  keys.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  modesSet_ = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  SetUpColors();
  FollowTerminalSize();
  TakeFrame();
  return true;
}

void TerminalView::SetUpColors() {
  if (!has_colors()) return;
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

TerminalView::~TerminalView() {
  if (screen_ != nullptr) {
    curs_set(1);
    endwin();
    TakeFrame();
    // The terminal given back is worth a moment, not a hang: a terminal that does not read gets none.
    for (int waited = 0; !hungUp_ && PendingOutputFd() >= 0 && waited < kLastFrameMs; waited += 20) {
      pollfd room{terminal_.Get(), POLLOUT, 0};
      if (poll(&room, 1, 20) > 0) PushOutput();
    }
    delscreen(screen_);
  }
  if (modesSet_) tcsetattr(STDIN_FILENO, TCSANOW, &found_);
}

void TerminalView::FollowTerminalSize() {
  winsize size{};
  if (ioctl(terminal_.Get(), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row != LINES || size.ws_col != COLS) {
    resizeterm(size.ws_row, size.ws_col);
    mustRedraw_ = true;
  }
}

void TerminalView::TakeFrame() {
  std::fflush(frameWrite_.get());
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = read(frameRead_.Get(), buffer.data(), buffer.size());
    if (got > 0) {
      frame_.append(buffer.data(), static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  PushOutput();
}

void TerminalView::PushOutput() {
  while (!hungUp_ && sent_ < frame_.size()) {
    const ssize_t put = write(terminal_.Get(), frame_.data() + sent_, frame_.size() - sent_);
    if (put > 0) {
      sent_ += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN) return;
    // Hung up, or failing in some other way: a terminal that takes no output is let go either way,
    // since waiting for it to become writable would never end.
    hungUp_ = true;
  }
  if (sent_ == frame_.size()) {
    frame_.clear();
    sent_ = 0;
  }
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
  if (hungUp_) return;
  PushOutput();
  // The terminal has not taken the last frame yet: this one is dropped, a later one shows it all.
  if (!frame_.empty()) return;
  FollowTerminalSize();
  if (!mustRedraw_ && console.Generation() == drawnGeneration_) return;
  drawnGeneration_ = console.Generation();
  if (mustRedraw_) {
    clearok(curscr, TRUE);
    mustRedraw_ = false;
  }
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  // The status area takes the terminal's last two rows whatever its height, the text window the rows
  // right above it: console row r is terminal row r + shift. A taller terminal leaves its top rows
  // blank, a shorter one hides the text window's top rows. 25 rows show the console row for row.
  const int shift = height - Console::kRows;
  const int columns = std::min(width, Console::kColumns);
  for (int row = 1; row <= shift; ++row) {
    move(row - 1, 0);
    clrtoeol();
  }
  for (int r = std::max(1, 1 - shift); r <= Console::kRows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const Console::Cell& cell = console.At(r, c);
      bool bold = false;
      const short pair = PairFor(cell.attribute, bold);
      const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(cell.glyph)), L'\0'};
      cchar_t out{};
      setcchar(&out, glyph, bold ? A_BOLD : A_NORMAL, pair, nullptr);
      mvadd_wch(r + shift - 1, c - 1, &out);
    }
  }
  const int wantCursor = console.CursorVisible() ? 1 : 0;
  if (wantCursor != cursorState_) {
    curs_set(wantCursor);
    cursorState_ = wantCursor;
  }
  move(std::max(console.CursorRow() + shift, 1) - 1, std::min(console.CursorColumn(), columns) - 1);
  refresh();
  TakeFrame();
}

std::vector<KeyPress> TerminalView::TakeKeys() {
  std::vector<KeyPress> keys;
  if (hungUp_) return keys;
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
