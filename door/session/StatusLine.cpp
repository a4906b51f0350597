#include "door/session/StatusLine.h"

#include <string_view>

#include "door/base/NumberWithSign.h"
#include "door/session/Output.h"

namespace nd {

namespace {
constexpr int kWhite = 15;
constexpr int kBlue = 1;
}  // namespace

std::string MinutesField(int timeLeft) {
  std::string field = NumberWithSign(timeLeft);
  field.resize(5, ' ');
  return field;
}

void DrawStatusLine(Session& s) {
  Console& c = s.console;
  c.SetTextWindow(1, 25);
  ClearScreen(s);
  c.ClearTextWindow();
  const std::string title = s.ProgramTitle + " " + s.ProgramVersion;
  const int titleColumn = (79 - static_cast<int>(title.size())) / 2;
  c.SetColor(kWhite, kBlue);
  const std::string blanks(Console::kColumns, ' ');
  c.MoveCursor(24, 1, false);
  c.WriteText(blanks);
  c.MoveCursor(25, 1, false);
  c.WriteText(blanks);
  c.MoveCursor(24, 2);
  // A name is cut where the title begins: a longer one would push the fields onto row 25 and beyond,
  // and the status rows must never move.
  c.WriteText(std::string_view(s.UserName).substr(0, static_cast<std::size_t>(titleColumn - 2)));
  c.TabTo(titleColumn);
  c.WriteText(title);
  c.TabTo(60);
  c.WriteText("{" + s.StatusSpeed + "}");
  c.TabTo(76);
  c.WriteText(MinutesField(s.TimeLeft));
  c.MoveCursor(25, 56);
  c.WriteText("[F10]=Return to " + std::string(s.BBSType == "LOCAL" ? "LOCAL" : "BBS"));
  c.SetTextWindow(1, 23);
  ShowYellow(s);
  SendLine(s);
  c.MoveCursor(1, 1, true);
}

void UpdateMinutes(Session& s) {
  Console& c = s.console;
  const Console::CursorPlace place = c.Cursor();
  const int attribute = c.CellColor(c.CursorRow(), c.CursorColumn());
  c.SetTextWindow(1, 24);
  c.SetColor(kWhite, kBlue);
  c.MoveCursor(24, 76, false);
  c.WriteText(MinutesField(s.TimeLeft));
  c.SetTextWindow(1, 23);
  // Rows 1 to 23 always have a black background, so the attribute is the cell's foreground.
  c.SetColor(attribute & 15, 0);
  c.RestoreCursor(place, true);
}

}  // namespace nd
