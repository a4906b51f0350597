// The local console: an 80x25 grid of code page 437 cells with a cursor, a text window and a colour.
// It is the one truth for what the sysop sees; a view draws it, but nothing here knows of terminals.
//
// Text written at the cursor is kept back and put into the cells only when something looks at them
// (a view drawing, at most every 40 ms, or any other use of the console), and of a long run of lines
// only those that can still be on the screen then: a caller shown a file page after page costs the
// cells of one screenful per draw, not of every line. What anyone sees is exactly what writing every
// line into the cells would have left.
//
// Once it is known that nobody will ever look (no sysop's terminal, or it has gone), the door says so
// (SetUnseen) and text written from then on is not kept at all: a caller's pages cost the console
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  CursorPlace Cursor() const {
    Settle();
    return {row_, column_, wrapPending_};
  }
  void RestoreCursor(CursorPlace place, bool visible);

  int CursorRow() const {
    Settle();
    return row_;
  }
  int CursorColumn() const {
    Settle();
    return column_;
  }
  int CellColor(int row, int column) const;
  bool CursorVisible() const { return cursorVisible_; }

  const Cell& At(int row, int column) const {
    Settle();
    return rows_[rowOf_[row - 1]][column - 1];
  }
  // Nobody will look at the cells again: text written from now on is dropped, and so is what was held.
  void SetUnseen();

  // Bumped by every change, so a view can skip drawing an unchanged screen.
  std::uint64_t Generation() const { return generation_; }

 private:
  using Row = std::array<Cell, kColumns>;

  // Text kept back: written with this attribute at the cursor, then a line end if newLine.
  struct Held {
    std::uint8_t attribute = 7;
    bool newLine = false;
    std::string text;
    bool startsRow = false;      // written from column 1 with no wrap pending
    std::uint64_t endsBefore = 0;  // line ends (wraps included) of the texts held before it
  };

  std::uint8_t Attribute() const { return static_cast<std::uint8_t>(foreground_ + 16 * background_); }
  // Keeps the text back when it can be put into the cells later just as well; false when it must be
  // written now (a cursor-left in it, or too long to copy).
  bool Hold(std::string_view text, bool newLine);
  // Forgets held texts that the later ones will have scrolled out of the window entirely.
  void ForgetScrolledOut();
  // Puts the held texts into the cells.
  void Settle() const;
  // The cells' own writing (const: Settle() uses it; what it changes is mutable).
  void Put(std::string_view text) const;
  void NewLine() const;
  void ScrollWindow() const;
  void BlankRow(int row) const;

  // The cells and the cursor are filled in from held_ by looking at them (Settle()), hence mutable.
  // Logical row r (1-based) is stored in rows_[rowOf_[r - 1]], so scrolling moves indices, not cells:
  // a news line of many megabytes costs a few operations per screen row.
  mutable std::array<Row, kRows> rows_{};
  mutable std::array<std::uint8_t, kRows> rowOf_{};
  mutable int row_ = 1;
  mutable int column_ = 1;
  // Set after a write into column 80: the wrap happens only when the next character comes,
  // so a row or field that ends in column 80 never scrolls by itself.
  mutable bool wrapPending_ = false;
  bool cursorVisible_ = true;
  bool unseen_ = false;
  int top_ = 1;
  int bottom_ = kRows;
  mutable int foreground_ = 7;
  mutable int background_ = 0;
  std::uint64_t generation_ = 0;

  // held_[0, heldCount_) wait to be put into the cells; the entries past them keep their texts'
  // room, so that holding line after line allocates nothing.
  mutable std::vector<Held> held_;
  mutable std::size_t heldCount_ = 0;
  // Where the held texts would stand after being written: the column, a wrap pending, line ends so far.
  int heldColumn_ = 1;
  bool heldWrap_ = false;
  std::uint64_t heldEnds_ = 0;
  // The first held texts were forgotten: the rest is written from column 1 (see ForgetScrolledOut).
  mutable bool heldFromRowStart_ = false;
};

}  // namespace nd
