#include "door/screens/NewsViewer.h"

#include <string>

#include "door/base/TextFile.h"
#include "shared/AsciiCase.h"
#include "door/session/Input.h"
#include "door/session/Output.h"

namespace nd {

namespace {

constexpr int kPageLines = 21;

enum class Answer { Continue, Quit };

Answer PagePrompt(Session& s) {
  SendLine(s);
  s.HotKeyNewLine = "N";
  s.HotKeyMode = "ON";
  s.OutText = "<Any Key> to Continue -- (Q)uit to Main Menu";
  ShowYellow(s);
  GetLine(s);
  s.HotKeyNewLine = "Y";
  s.HotKeyMode = "OFF";
  if (UpperCased(s.InputLine) == "Q") return Answer::Quit;
  SendLine(s);
  return Answer::Continue;
}

// In colour a line that is empty or only blanks separates two stories; tabs are not blanks.
bool IsStoryBreak(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

void ClearPage(Session& s) {
  ClearScreen(s);
  s.console.ClearTextWindow();
}

}  // namespace

void NewsViewer(Session& s) {
  ClearPage(s);
  int lineCount = 0;
  TextReader file = OpenTextFile(s.NewsFile);
  const bool color = s.GraphicsMode == "COLOR";
  while (!file.AtEnd()) {
    ++lineCount;
    std::string newsLine = file.ReadLine();
    if (color && IsStoryBreak(newsLine)) {
      lineCount = 0;
      if (PagePrompt(s) == Answer::Quit) return;
      ClearPage(s);
    }
    s.OutText = std::move(newsLine);
    ShowWhite(s);
    SendLine(s);
    if (lineCount == kPageLines) {
      if (PagePrompt(s) == Answer::Quit) return;
      lineCount = 0;
    }
  }
  PagePrompt(s);
}

}  // namespace nd
