#include "door/link/Console.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace nd {

namespace {
constexpr std::uint8_t kCursorLeft = 29;
// Longer texts are written at once: copied, a huge news line would be held twice.
constexpr std::size_t kLongestHeld = 1024;
// Held texts past this many are thinned out (or written): a few screenfuls of lines.
constexpr std::size_t kMostHeld = 256;
}

Console::Console() {
  for (int r = 0; r < kRows; ++r) rowOf_[r] = static_cast<std::uint8_t>(r);
}

void Console::SetColor(int foreground, int background) {
  foreground_ = foreground & 15;
  background_ = background & 7;
}

void Console::SetTextWindow(int top, int bottom) {
  Settle();
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, top, kRows);
  top_ = top;
  bottom_ = bottom;
  row_ = top_;
  column_ = 1;
  wrapPending_ = false;
  ++generation_;
}

void Console::BlankRow(int row) const {
  rows_[rowOf_[row - 1]].fill(Cell{' ', Attribute()});
}

void Console::SetUnseen() {
  unseen_ = true;
  heldCount_ = 0;
  held_ = {};
}

void Console::ClearTextWindow() {
  if (unseen_) return;
  Settle();
  for (int r = top_; r <= bottom_; ++r) BlankRow(r);
  row_ = top_;
  column_ = 1;
  wrapPending_ = false;
  ++generation_;
}

void Console::MoveCursor(int row, int column) {
  Settle();
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
  wrapPending_ = false;
  ++generation_;
}

void Console::MoveCursor(int row, int column, bool visible) {
  cursorVisible_ = visible;
  MoveCursor(row, column);
}

void Console::RestoreCursor(CursorPlace place, bool visible) {
  Settle();
  MoveCursor(place.row, place.column, visible);
  wrapPending_ = place.wrapPending && column_ == kColumns;
}

void Console::ScrollWindow() const {
  std::rotate(rowOf_.begin() + (top_ - 1), rowOf_.begin() + top_, rowOf_.begin() + bottom_);
  BlankRow(bottom_);
}

void Console::NewLine() const {
  column_ = 1;
  wrapPending_ = false;
  if (row_ == bottom_) {
    ScrollWindow();
  } else if (row_ < kRows) {
    ++row_;
  }
}

bool Console::Hold(std::string_view text, bool newLine) {
  if (text.size() > kLongestHeld) return false;
  if (!text.empty() && std::memchr(text.data(), kCursorLeft, text.size()) != nullptr) return false;
  if (heldCount_ == 0) {
    heldColumn_ = column_;
    heldWrap_ = wrapPending_;
    heldEnds_ = 0;
    heldFromRowStart_ = false;
  }
  if (heldCount_ == held_.size()) held_.emplace_back();
  Held& held = held_[heldCount_++];
  held.attribute = Attribute();
  held.newLine = newLine;
  held.text.assign(text);
  held.startsRow = heldColumn_ == 1 && !heldWrap_;
  held.endsBefore = heldEnds_;
  // Where the cursor would go, as Put() and NewLine() move it.
  for (std::size_t left = text.size(); left > 0;) {
    if (heldWrap_) {
      ++heldEnds_;
      heldColumn_ = 1;
      heldWrap_ = false;
    }
    const std::size_t taken = std::min(left, static_cast<std::size_t>(kColumns + 1 - heldColumn_));
    left -= taken;
    heldColumn_ += static_cast<int>(taken);
    if (heldColumn_ > kColumns) {
      heldColumn_ = kColumns;
      heldWrap_ = true;
    }
  }
  if (newLine) {
    ++heldEnds_;
    heldColumn_ = 1;
    heldWrap_ = false;
  }
  if (heldCount_ >= kMostHeld) ForgetScrolledOut();
  return true;
}

void Console::ForgetScrolledOut() {
  // Written from the cursor's row within the window, texts that begin a row and end at least
  // (window height + rows below the cursor) lines scroll the window that many times over: every row
  // then on the screen was blanked and written by them alone, whatever came before them, and the
  // cursor ends in the same place. Written from column 1 of the cursor's row, they leave the same
  // screen without what came before.
  const int height = bottom_ - top_ + 1;
  if (row_ < top_ || row_ > bottom_) return Settle();
  const auto needed = static_cast<std::uint64_t>(height + (bottom_ - row_));
  std::size_t keepFrom = 0;
  for (std::size_t k = heldCount_ - 1; k > 0; --k) {
    if (held_[k].startsRow && heldEnds_ - held_[k].endsBefore >= needed) {
      keepFrom = k;
      break;
    }
  }
  if (keepFrom == 0) return Settle();
  // The kept ones move to the front in order (front to back, each swap takes a kept one no earlier
  // swap has touched); the forgotten ones go behind them with their texts' room.
  for (std::size_t i = 0; keepFrom + i < heldCount_; ++i) std::swap(held_[i], held_[keepFrom + i]);
  heldCount_ -= keepFrom;
  const std::uint64_t before = held_[0].endsBefore;
  for (std::size_t i = 0; i < heldCount_; ++i) held_[i].endsBefore -= before;
  heldEnds_ -= before;
  heldFromRowStart_ = true;
}

void Console::Settle() const {
  if (heldCount_ == 0) return;
  const int foreground = foreground_;
  const int background = background_;
  if (heldFromRowStart_) {
    column_ = 1;
    wrapPending_ = false;
  }
  for (std::size_t i = 0; i < heldCount_; ++i) {
    const Held& held = held_[i];
    foreground_ = held.attribute & 15;
    background_ = held.attribute >> 4;
    Put(held.text);
    if (held.newLine) NewLine();
  }
  foreground_ = foreground;
  background_ = background;
  heldCount_ = 0;
  heldFromRowStart_ = false;
}

void Console::WriteText(std::string_view text) {
  if (text.empty() || unseen_) return;
  if (!Hold(text, false)) {
    Settle();
    Put(text);
  }
  ++generation_;
}

void Console::Put(std::string_view text) const {
  const std::uint8_t attribute = Attribute();
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<std::uint8_t>(text[at]) == kCursorLeft) {
      if (wrapPending_) {
        wrapPending_ = false;
      } else if (column_ > 1) {
        --column_;
      }
      ++at;
      continue;
    }
    if (wrapPending_) NewLine();
    // The glyphs up to the row's end (or the next cursor-left) go into the row in one pass: a news
    // line costs a store per character, not a row lookup and three tests.
    Row& row = rows_[rowOf_[row_ - 1]];
    const std::size_t room = static_cast<std::size_t>(kColumns - column_ + 1);
    std::size_t end = std::min(text.size(), at + room);
    if (const void* left = std::memchr(text.data() + at, kCursorLeft, end - at)) {
      end = static_cast<std::size_t>(static_cast<const char*>(left) - text.data());
    }
    // With the cursor-left found ahead, the copy is a plain loop the compiler turns into vector stores.
    std::size_t column = static_cast<std::size_t>(column_ - 1);
    for (; at < end; ++at) row[column++] = Cell{static_cast<std::uint8_t>(text[at]), attribute};
    if (column == static_cast<std::size_t>(kColumns)) {
      column_ = kColumns;
      wrapPending_ = true;
    } else {
      column_ = static_cast<int>(column) + 1;
    }
  }
}

void Console::WriteLine(std::string_view text) {
  if (unseen_) return;
  if (!Hold(text, true)) {
    Settle();
    Put(text);
    NewLine();
  }
  ++generation_;
}

void Console::TabTo(int column) {
  if (unseen_) return;
  Settle();
  column = std::clamp(column, 1, kColumns);
  const int current = wrapPending_ ? kColumns + 1 : column_;
  if (current > column) NewLine();
  if (column_ < column) Put(std::string(static_cast<std::size_t>(column - column_), ' '));
  ++generation_;
}

int Console::CellColor(int row, int column) const {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return 0;
  return At(row, column).attribute;
}

}  // namespace nd
