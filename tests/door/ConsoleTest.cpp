// The console model: wrapping, the pending wrap at column 80, scrolling inside the window only,
// the cursor-left code, TabTo and colours.
#include <gtest/gtest.h>

#include <random>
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

void ExpectSameConsoles(const Console& late, const Console& eager, const std::string& what) {
  ASSERT_EQ(late.CursorRow(), eager.CursorRow()) << what;
  ASSERT_EQ(late.CursorColumn(), eager.CursorColumn()) << what;
  for (int r = 1; r <= Console::kRows; ++r) {
    for (int col = 1; col <= Console::kColumns; ++col) {
      ASSERT_EQ(late.At(r, col).glyph, eager.At(r, col).glyph) << what << " at " << r << "," << col;
      ASSERT_EQ(late.At(r, col).attribute, eager.At(r, col).attribute) << what << " at " << r << "," << col;
    }
  }
}

// Text is put into the cells only when someone looks, and lines that scroll out unseen are skipped:
// whatever is written, a console looked at after every step and one looked at rarely show the same.
TEST(Console, LookingLateShowsWhatLookingAfterEveryStepShows) {
  // Short lines written over a full screen from each row of the window: rows they reach without
  // scrolling keep the old text behind theirs, so skipping too many of them would show.
  for (int from = 3; from <= 22; ++from) {
    // Around the counts at which held lines are thinned out (see Console.cpp), where the fewest are kept.
    for (const int lines : {254, 255, 256, 257, 258, 259, 472, 473, 474, 475, 476, 477, 478}) {
      Console eager;
      Console late;
      for (Console* c : {&eager, &late}) {
        c->SetTextWindow(3, 22);
        for (int i = 0; i < 30; ++i) c->WriteLine(std::string(80, 'x'));
        c->MoveCursor(from, 1);
        c->SetColor(from % 16, 1);
        for (int i = 0; i < lines; ++i) {
          c->WriteLine(std::string(static_cast<std::size_t>(i % 9), static_cast<char>('a' + i % 26)));
          if (c == &eager) eager.CursorRow();
        }
      }
      ExpectSameConsoles(late, eager, "from row " + std::to_string(from) + ", " + std::to_string(lines) + " lines");
    }
  }
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Console eager;
    Console late;
    const auto text = [&]() {
      std::string t(static_cast<std::size_t>(below(6) == 0 ? below(300) : below(90)), ' ');
      for (char& c : t) c = static_cast<char>('a' + below(26));
      if (!t.empty() && below(200) == 0) t[static_cast<std::size_t>(below(static_cast<int>(t.size())))] = 29;
      if (below(200) == 0) t.assign(2000, 'L');  // too long to hold
      return t;
    };
    for (int step = 0; step < 3000; ++step) {
      const int kind = below(1000);
      const std::string t = text();
      const int a = below(25), b = below(80), fg = below(16), bg = below(8);
      for (Console* c : {&eager, &late}) {
        if (kind < 600) {
          c->WriteLine(t);
        } else if (kind < 850) {
          c->WriteText(t);
        } else if (kind < 990) {
          c->SetColor(fg, bg);
        } else if (kind < 994) {
          c->MoveCursor(1 + a, 1 + b);
        } else if (kind < 996) {
          c->TabTo(1 + b);
        } else if (kind < 998) {
          c->SetTextWindow(1 + a % 5, 20 + b % 6);
        } else {
          c->ClearTextWindow();
        }
      }
      eager.CursorRow();  // looked at: everything written is in the cells
      if (below(500) == 0 || step == 2999) {
        ExpectSameConsoles(late, eager, "seed " + std::to_string(seed) + " step " + std::to_string(step));
        // The wrap still pending shows in where the next character goes.
        eager.WriteText("#");
        late.WriteText("#");
        ASSERT_EQ(late.CursorRow(), eager.CursorRow()) << "seed " << seed << " step " << step;
        ASSERT_EQ(late.At(late.CursorRow(), 1).glyph, eager.At(eager.CursorRow(), 1).glyph);
      }
    }
  }
}

}  // namespace
}  // namespace nd
