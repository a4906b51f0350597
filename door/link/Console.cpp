#include "door/link/Console.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace nd {

namespace {
constexpr std::uint8_t kCursorLeft = 29;
}

Console::Console() {
  for (int r = 0; r < kRows; ++r) rowOf_[r] = static_cast<std::uint8_t>(r);
}

void Console::SetColor(int foreground, int background) {
  foreground_ = foreground & 15;
  background_ = background & 7;
}

void Console::SetTextWindow(int top, int bottom) {
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, top, kRows);
  top_ = top;
  bottom_ = bottom;
  row_ = top_;
  column_ = 1;
  wrapPending_ = false;
  ++generation_;
}

void Console::BlankRow(int row) {
  rows_[rowOf_[row - 1]].fill(Cell{' ', Attribute()});
}

void Console::ClearTextWindow() {
  for (int r = top_; r <= bottom_; ++r) BlankRow(r);
  row_ = top_;
  column_ = 1;
  wrapPending_ = false;
  ++generation_;
}

void Console::MoveCursor(int row, int column) {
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
  MoveCursor(place.row, place.column, visible);
  wrapPending_ = place.wrapPending && column_ == kColumns;
}

void Console::ScrollWindow() {
  std::rotate(rowOf_.begin() + (top_ - 1), rowOf_.begin() + top_, rowOf_.begin() + bottom_);
  BlankRow(bottom_);
}

void Console::NewLine() {
  column_ = 1;
  wrapPending_ = false;
  if (row_ == bottom_) {
    ScrollWindow();
  } else if (row_ < kRows) {
    ++row_;
  }
}

void Console::WriteText(std::string_view text) {
  if (text.empty()) return;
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
  ++generation_;
}

void Console::WriteLine(std::string_view text) {
  WriteText(text);
  NewLine();
  ++generation_;
}

void Console::TabTo(int column) {
  column = std::clamp(column, 1, kColumns);
  const int current = wrapPending_ ? kColumns + 1 : column_;
  if (current > column) WriteLine({});
  if (column_ < column) WriteText(std::string(static_cast<std::size_t>(column - column_), ' '));
}

int Console::CellColor(int row, int column) const {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return 0;
  return At(row, column).attribute;
}

}  // namespace nd
