/*
 * Draws the numbered menu, reads an answer and hands the chosen news file to a viewer, again and
 * again until the caller leaves. Text reaches caller and console through the session: it is staged
 * in OutText, shown by a colour routine, and the row is ended by SendLine. One StoryViewer, when
 * the settings ask for it, both marks the drawn entries and shows the choice. The choice itself
 * travels in NewsFile, so that must be set before a viewer starts.
 */
#include "door/screens/MainMenu.h"

#include <optional>
#include <string>

#include "shared/AsciiCase.h"
#include "door/screens/NewsViewer.h"
#include "door/screens/Pieces.h"
#include "door/screens/StoryViewer.h"
#include "door/session/Exits.h"
#include "door/session/Input.h"
#include "door/session/Output.h"

namespace nd {

// Looked up by answer, not by position. The drawn rows below are fixed texts and do not use the
// labels, so a changed number or name has to be changed here, in DrawBox and in DrawPlain.
const std::array<Category, 19> kCategories = {{
    {"1", "Headline News!", "headline.nws"},
    {"2", "Advertising", "advertis.nws"},
    {"3", "Banking & Economy", "banking.nws"},
    {"4", "Bonus", "bonus.nws"},
    {"5", "Energy", "energy.nws"},
    {"6", "Health", "health.nws"},
    {"7", "Insurance", "insure.nws"},
    {"8", "International News", "interntl.nws"},
    {"9", "Issues & Debate", "issues.nws"},
    {"10", "Business Law", "legal.nws"},
    {"11", "News", "news.nws"},
    {"12", "Personal Investing", "personal.nws"},
    {"13", "Real Estate", "realtors.nws"},
    {"14", "Sports", "sports.nws"},
    {"15", "Technology", "technol.nws"},
    {"16", "Telecommunications", "telecom.nws"},
    {"17", "Travel", "travel.nws"},
    {"18", "Trends & Marketing", "trends.nws"},
    {"19", "Weather", "weather.nws"},
}};

namespace {

// The menu's entries as drawn: with the story viewer, marked where a category holds something new.
struct Marks {
  // Borrowed from MainMenu, which keeps the viewer alive as long as the menu runs; null leaves the
  // entries unmarked.
  StoryViewer* stories = nullptr;
  std::string operator()(std::string_view entries) const {
    return stories != nullptr ? stories->MarkNew(entries) : std::string(entries);
  }
};

constexpr std::string_view kBoxLeft = "         ║ ";
constexpr std::string_view kBoxEmpty = "         ║                                                            ║▒";

// A row of the box: its left edge, the entries in white, the right edge with the shadow.
void BoxRow(Session& s, const Marks& mark, std::string_view entries, std::string_view right) {
  // After this edge, entries and right must fill 59 columns up to the closing bar: for Advertising
  // and News that is 38 of text and 21 blanks.
  Piece(s, kBoxLeft, ShowBlue);
  Piece(s, mark(entries), ShowWhite);
  Piece(s, right, ShowBlue);
  SendLine(s);
}

void BoxSpacer(Session& s) {
  Piece(s, kBoxEmpty, ShowBlue);
  SendLine(s);
}

void DrawBox(Session& s, const Marks& mark) {
  Piece(s, "         ╔════════════════════════════════════════════════════════════╗", ShowBlue);
  SendLine(s);
  Piece(s, kBoxLeft, ShowBlue);
  // This row has a third colour for the exit, so it cannot go through BoxRow; its widths still add
  // up to 59 (20 + 29 + 10). The exit is not a category and is never marked.
  Piece(s, mark("  1 - Headline News!"), ShowWhite);
  Piece(s, "         X - Exit the Program", ShowYellow);
  Piece(s, "          ║▒", ShowBlue);
  SendLine(s);
  BoxSpacer(s);
  BoxRow(s, mark, "  2 - Advertising           11 - News ", "                     ║▒");
  BoxSpacer(s);
  BoxRow(s, mark, "  3 - Banking & Economy     12 - Personal Investing  ", "      ║▒");
  BoxSpacer(s);
  BoxRow(s, mark, "  4 - Bonus                 13 - Real Estate   ", "            ║▒");
  BoxSpacer(s);
  BoxRow(s, mark, "  5 - Energy                14 - Sports ", "                   ║▒");
  BoxSpacer(s);
  BoxRow(s, mark, "  6 - Health                15 - Technology  ", "              ║▒");
  BoxSpacer(s);
  BoxRow(s, mark, "  7 - Insurance             16 - Telecommunications    ", "    ║▒");
  BoxSpacer(s);
  BoxRow(s, mark, "  8 - International News    17 - Travel              ", "      ║▒");
  BoxSpacer(s);
  BoxRow(s, mark, "  9 - Issues & Debate       18 - Trends & Marketing  ", "      ║▒");
  BoxSpacer(s);
  BoxRow(s, mark, " 10 - Business Law          19 - Weather         ", "          ║▒");
  Piece(s, "         ╚════════════════════════════════════════════════════════════╝▒", ShowBlue);
  SendLine(s);
  Piece(s, "         ▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒", ShowBlue);
  SendLine(s);
}

void PlainLine(Session& s, std::string text) {
  // Staged without the conversion Piece does: the rows written in DrawPlain are ASCII, which is
  // the same in UTF-8 and code page 437.
  s.OutText = std::move(text);
  ShowWhite(s);
  SendLine(s);
}

void DrawPlain(Session& s, const Marks& mark) {
  const std::string blanks70(70, ' ');
  SendLine(s);
  PlainLine(s, mark("             1 - Headline News!        X - eXit the Program              "));
  PlainLine(s, blanks70);
  PlainLine(s, mark("             2 - Advertising           11 - News                      "));
  PlainLine(s, blanks70);
  PlainLine(s, mark("             3 - Banking & Economy     12 - Personal Investing        "));
  PlainLine(s, blanks70);
  PlainLine(s, mark("             4 - Bonus                 13 - Real Estate               "));
  PlainLine(s, std::string(71, ' '));
  PlainLine(s, mark("             5 - Energy                14 - Sports                    "));
  PlainLine(s, blanks70);
  PlainLine(s, mark("             6 - Health                15 - Technology                "));
  PlainLine(s, blanks70);
  PlainLine(s, mark("             7 - Insurance             16 - Telecommunications        "));
  PlainLine(s, blanks70);
  PlainLine(s, mark("             8 - International News    17 - Travel                    "));
  PlainLine(s, blanks70);
  PlainLine(s, mark("             9 - Issues & Debate       18 - Trends & Marketing        "));
  PlainLine(s, blanks70);
  PlainLine(s, mark("            10 - Business Law          19 - Weather                   "));
  SendLine(s);
}

[[noreturn]] void Leave(Session& s) {
  ClearScreen(s);
  s.console.ClearTextWindow();
  SendLine(s);
  s.OutText = "Returning You to ";
  ShowBlue(s);
  s.OutText = s.BBSName;
  ShowCyan(s);
  SendLine(s);
  // Set before ExitDoor, which does not come back.
  s.ExitReason = ExitChoice;
  ExitDoor(s);
}

}  // namespace

void MainMenu(Session& s) {
  std::optional<StoryViewer> stories;
  // Built once, before its address is taken for the marks; taken earlier, the pointer would be
  // null and nothing would be marked.
  if (s.Settings.viewer == Viewer::Stories) stories.emplace(s);
  const Marks mark{stories ? &*stories : nullptr};
  for (;;) {
    ClearScreen(s);
    s.console.ClearTextWindow();
    if (s.GraphicsMode == "COLOR") {
      DrawBox(s, mark);
    } else {
      DrawPlain(s, mark);
    }
    s.OutText = "                       Your Choice => ";
    ShowWhite(s);
    // Two-digit answers such as 12 need a whole line here, which is why NewsViewer switches
    // HotKeyMode off again after each of its one-key prompts.
    GetLine(s);

    if (UpperCased(s.InputLine) == "X") Leave(s);
    for (const Category& category : kCategories) {
      // The match is exact: "1" never picks "10", and "01" or an empty line picks nothing and just
      // draws the menu again.
      if (s.InputLine == category.answer) {
        s.NewsFile = category.newsFile;
        if (stories) {
          stories->Show();
        } else {
          NewsViewer(s);
        }
        break;
      }
    }
  }
}

}  // namespace nd
