// The console model: wrapping, the pending wrap at column 80, scrolling inside the window only,
// the cursor-left code, TabTo and colours.
#include <gtest/gtest.h>

#include <string>

#include "door/link/Console.h"

namespace nd {
namespace {

std::string RowText(const Console& c, int r) {
  std::string text;
  for (int col = 1; col <= Console::kColumns; ++col) text.push_back(static_cast<char>(c.At(r, col).glyph));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(Console, WritingColumn80LeavesTheWrapPendingUntilTheNextCharacter) {
  Console c;
  c.SetTextWindow(1, 3);
  c.MoveCursor(3, 1);
  c.WriteText(std::string(80, 'a'));
  EXPECT_EQ(c.CursorRow(), 3);
  EXPECT_EQ(c.CursorColumn(), 80);
  EXPECT_EQ(RowText(c, 3), std::string(80, 'a'));  // nothing scrolled yet
  c.WriteText("b");
  EXPECT_EQ(RowText(c, 2), std::string(80, 'a'));
  EXPECT_EQ(RowText(c, 3), "b");
  EXPECT_EQ(c.CursorColumn(), 2);
}

TEST(Console, WriteLineAfterAFullRowMovesDownOnce) {
  Console c;
  c.WriteLine(std::string(80, 'x'));
  EXPECT_EQ(c.CursorRow(), 2);
  EXPECT_EQ(c.CursorColumn(), 1);
}

TEST(Console, FullWidthStatusRowsNeverScroll) {
  Console c;
  c.SetTextWindow(1, 25);
  c.SetColor(15, 1);
  c.MoveCursor(24, 1, false);
  c.WriteText(std::string(80, ' '));
  c.MoveCursor(25, 1, false);
  c.WriteText(std::string(80, 'Z'));
  c.SetTextWindow(1, 24);
  c.MoveCursor(24, 76);
  c.WriteText(" 999 ");
  EXPECT_EQ(RowText(c, 25), std::string(80, 'Z'));
  EXPECT_EQ(RowText(c, 24), std::string(76, ' ') + "999");
  EXPECT_EQ(c.CellColor(25, 1), 15 + 16 * 1);
}

TEST(Console, ScrollingMovesOnlyTheWindowRows) {
  Console c;
  c.SetTextWindow(1, 25);
  c.MoveCursor(24, 1);
  c.WriteText("status 24");
  c.MoveCursor(25, 1);
  c.WriteText("status 25");
  c.SetTextWindow(1, 23);
  for (int i = 1; i <= 30; ++i) c.WriteLine("line " + std::to_string(i));
  EXPECT_EQ(RowText(c, 1), "line 9");
  EXPECT_EQ(RowText(c, 22), "line 30");
  EXPECT_EQ(RowText(c, 23), "");
  EXPECT_EQ(RowText(c, 24), "status 24");
  EXPECT_EQ(RowText(c, 25), "status 25");
}

TEST(Console, AHugeLineScrollsAndEndsWithItsLastCharacters) {
  Console c;
  c.SetTextWindow(1, 23);
  std::string line(8'000'000, '.');
  line += "END";
  c.WriteText(line);
  EXPECT_EQ(RowText(c, 22), std::string(80, '.'));
  EXPECT_EQ(RowText(c, 23), "END");
}

TEST(Console, CodeTwentyNineMovesLeftAndWritesNothing) {
  Console c;
  c.WriteText("ab\x1d");
  EXPECT_EQ(c.CursorColumn(), 2);
  EXPECT_EQ(RowText(c, 1), "ab");
  // The rubout sequence erases the last character, also the one in column 80.
  c.MoveCursor(5, 1);
  c.WriteText(std::string(80, 'q'));
  c.WriteText("\x1d \x1d");
  EXPECT_EQ(RowText(c, 5), std::string(79, 'q'));
  EXPECT_EQ(c.CursorColumn(), 80);
  EXPECT_EQ(c.CursorRow(), 5);
  // At column 1 there is nowhere to go.
  c.MoveCursor(6, 1);
  c.WriteText("\x1d");
  EXPECT_EQ(c.CursorColumn(), 1);
}

TEST(Console, OtherControlCodesAreStoredAsGlyphs) {
  Console c;
  c.WriteText("\x1b[2J\r\n\a");
  EXPECT_EQ(c.At(1, 1).glyph, 0x1b);
  EXPECT_EQ(c.At(1, 5).glyph, '\r');
  EXPECT_EQ(c.At(1, 6).glyph, '\n');
  EXPECT_EQ(c.CursorRow(), 1);
  EXPECT_EQ(c.CursorColumn(), 8);
}

TEST(Console, TabToPadsWithBlanksOrEndsTheLineFirst) {
  struct Case {
    std::string before;
    int column;
    int row;
    int cursorColumn;
  };
  for (const Case& k : {Case{"abc", 10, 1, 10}, Case{"abcdefghi", 10, 1, 10}, Case{"abcdefghij", 10, 2, 10},
                        Case{"", 1, 1, 1}, Case{std::string(80, 'w'), 76, 2, 76}}) {
    Console c;
    c.WriteText(k.before);
    c.TabTo(k.column);
    EXPECT_EQ(c.CursorRow(), k.row) << k.before << " -> " << k.column;
    EXPECT_EQ(c.CursorColumn(), k.cursorColumn) << k.before << " -> " << k.column;
  }
}

TEST(Console, ClearTextWindowUsesTheCurrentColoursAndHomesTheCursor) {
  Console c;
  c.SetTextWindow(1, 23);
  c.SetColor(14, 0);
  c.MoveCursor(10, 10);
  c.WriteText("x");
  c.SetColor(7, 1);
  c.ClearTextWindow();
  EXPECT_EQ(c.CellColor(23, 80), 7 + 16);
  EXPECT_EQ(c.CellColor(24, 1), 7);  // outside the window: untouched
  EXPECT_EQ(c.CursorRow(), 1);
  EXPECT_EQ(c.CursorColumn(), 1);
}

TEST(Console, SetTextWindowHomesTheCursorAndCellColorReadsBack) {
  Console c;
  c.SetColor(12, 0);
  c.WriteText("r");
  c.SetTextWindow(5, 9);
  EXPECT_EQ(c.CursorRow(), 5);
  EXPECT_EQ(c.CursorColumn(), 1);
  EXPECT_EQ(c.CellColor(1, 1), 12);
}

}  // namespace
}  // namespace nd
