#include "door/link/Console.h"

#include <algorithm>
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
  for (char c : text) {
    const auto glyph = static_cast<std::uint8_t>(c);
    if (glyph == kCursorLeft) {
      if (wrapPending_) {
        wrapPending_ = false;
      } else if (column_ > 1) {
        --column_;
      }
      continue;
    }
    if (wrapPending_) NewLine();
    rows_[rowOf_[row_ - 1]][column_ - 1] = Cell{glyph, attribute};
    if (column_ == kColumns) {
      wrapPending_ = true;
    } else {
      ++column_;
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
