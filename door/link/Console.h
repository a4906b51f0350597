// The local console: an 80x25 grid of code page 437 cells with a cursor, a text window and a colour.
// It is the one truth for what the sysop sees; a view draws it, but nothing here knows of terminals.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace nd {

class Console {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  struct Cell {
    std::uint8_t glyph = ' ';
    std::uint8_t attribute = 7;  // foreground + 16 * background
  };

  Console();

  void SetColor(int foreground, int background);
  void SetTextWindow(int top, int bottom);
  void ClearTextWindow();
  void MoveCursor(int row, int column);
  void MoveCursor(int row, int column, bool visible);
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  void TabTo(int column);

  // The cursor with its pending wrap, for putting it back exactly after writing elsewhere.
  struct CursorPlace {
    int row, column;
    bool wrapPending;
  };
  CursorPlace Cursor() const { return {row_, column_, wrapPending_}; }
  void RestoreCursor(CursorPlace place, bool visible);

  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  int CellColor(int row, int column) const;
  bool CursorVisible() const { return cursorVisible_; }

  const Cell& At(int row, int column) const { return rows_[rowOf_[row - 1]][column - 1]; }
  // Bumped by every change, so a view can skip drawing an unchanged screen.
  std::uint64_t Generation() const { return generation_; }

 private:
  using Row = std::array<Cell, kColumns>;

  std::uint8_t Attribute() const { return static_cast<std::uint8_t>(foreground_ + 16 * background_); }
  void NewLine();
  void ScrollWindow();
  void BlankRow(int row);

  // Logical row r (1-based) is stored in rows_[rowOf_[r - 1]], so scrolling moves indices, not cells:
  // a news line of many megabytes costs a few operations per screen row.
  std::array<Row, kRows> rows_{};
  std::array<std::uint8_t, kRows> rowOf_{};
  int row_ = 1;
  int column_ = 1;
  // Set after a write into column 80: the wrap happens only when the next character comes,
  // so a row or field that ends in column 80 never scrolls by itself.
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  int top_ = 1;
  int bottom_ = kRows;
  int foreground_ = 7;
  int background_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace nd
