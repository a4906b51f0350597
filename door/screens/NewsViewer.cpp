#include "door/screens/NewsViewer.h"

#include <string>
#include <string_view>

#include "door/base/TextFile.h"
#include "door/link/SerialKit.h"
#include "shared/AsciiCase.h"
#include "door/session/Exits.h"
#include "door/session/Input.h"
#include "door/session/Output.h"
#include "door/session/PollPoint.h"

namespace nd {

namespace {

constexpr std::string_view kPromptText = "<Any Key> to Continue -- (Q)uit to Main Menu";

enum class Answer { Continue, Quit };

// In colour a line that is empty or only blanks separates two stories; tabs are not blanks.
bool IsStoryBreak(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

void ClearPage(Session& s) {
  ClearScreen(s);
  s.console.ClearTextWindow();
}

// The prompt's answer, one key read by read (which flushes type-ahead or not) with no line end after it.
Answer AnswerOfOneKey(Session& s, void (*read)(Session&)) {
  s.HotKeyNewLine = "N";
  s.HotKeyMode = "ON";
  read(s);
  s.HotKeyNewLine = "Y";
  s.HotKeyMode = "OFF";
  return UpperCased(s.InputLine) == "Q" ? Answer::Quit : Answer::Continue;
}

// ---------------------------------------------------------------------------------------------
// Line by line, every line through the general output routines: a LOCAL session's way.

Answer PagePrompt(Session& s) {
  SendLine(s);
  s.OutText = kPromptText;
  ShowYellow(s);
  if (AnswerOfOneKey(s, GetLine) == Answer::Quit) return Answer::Quit;
  SendLine(s);
  return Answer::Continue;
}

void ShowLineByLine(Session& s, TextReader& file) {
  int lineCount = 0;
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
    if (lineCount == s.PageLines) {
      if (PagePrompt(s) == Answer::Quit) return;
      lineCount = 0;
    }
  }
  PagePrompt(s);
}

// ---------------------------------------------------------------------------------------------
// A page at a time, for a caller: the same bytes in the same order as line by line, but the lines are
// queued as they are read, without a poll point or carrier check each, and the page goes out with its
// prompt before anything else is done; the caller reads it while the door goes on. The console keeps
// the lines back until it is looked at (see Console.h). One poll point a page, the prompt's: the caller
// cannot answer sooner anyway.

// A page of long lines to a caller who holds output waits for room as line by line does, serving
// events meanwhile.
void WaitWhileHeld(Session& s) {
  if (s.kit.OutputBacklog() <= kOutputRoom) return;
  Poll(s);
  CheckCarrier(s);
}

void AddLine(Session& s, std::string& line) {
  s.console.SetColor(15, 0);
  s.console.WriteLine(line);
  s.kit.SendString(s.Codes.white);
  // A long line is queued as it stands, not copied: a huge one would be held twice.
  if (line.size() >= SerialKit::kDefaultOutputChunk) {
    s.kit.SendMoved(std::move(line));
  } else {
    s.kit.SendString(line);
  }
  s.kit.SendString(s.CRLF);
  WaitWhileHeld(s);
}

Answer PromptAfterPage(Session& s) {
  s.kit.SendString(s.CRLF);
  s.kit.SendString(s.Codes.yellow);
  s.kit.SendString(kPromptText);
  // Type-ahead is dropped before the prompt goes out, not after: an answer sent the moment the prompt
  // arrives must not be thrown away with it.
  s.kit.FlushInput();
  s.kit.PushOutput();
  s.console.WriteLine({});
  s.console.SetColor(14, 0);
  s.console.WriteText(kPromptText);
  if (AnswerOfOneKey(s, GetLineFlushed) == Answer::Quit) return Answer::Quit;
  s.kit.SendString(s.CRLF);
  s.console.WriteLine({});
  return Answer::Continue;
}

// Outside colour a line goes to the caller as its text and CR LF, which is how most files end theirs:
// lines that stand plain in what was read are sent as the file's own bytes, in one piece, and need
// no line of their own. How many were taken.
int AddPlainLines(Session& s, TextReader& file, int most) {
  std::string_view run;
  const std::size_t taken = file.TakePlainLines(static_cast<std::size_t>(most), run);
  if (taken == 0) return 0;
  s.console.SetColor(15, 0);
  for (std::size_t begin = 0; begin < run.size();) {
    const std::size_t end = run.find('\r', begin);
    s.console.WriteLine(run.substr(begin, end - begin));
    begin = end + 2;
  }
  s.kit.SendString(run);
  WaitWhileHeld(s);
  return static_cast<int>(taken);
}

void ShowByPages(Session& s, TextReader& file) {
  std::string newsLine;  // one text for every line: no allocation per line
  int lineCount = 0;
  const bool color = s.GraphicsMode == "COLOR";
  // Every line's own sequence is empty outside colour, and its line end the file's CR LF.
  const bool plain = !color && s.Codes.white.empty() && s.CRLF == "\r\n";
  while (!file.AtEnd()) {
    if (plain) {
      lineCount += AddPlainLines(s, file, s.PageLines - lineCount);
      if (lineCount == s.PageLines) {
        if (PromptAfterPage(s) == Answer::Quit) return;
        lineCount = 0;
        continue;
      }
      if (file.AtEnd()) break;
    }
    ++lineCount;
    file.ReadLine(newsLine);
    if (color && IsStoryBreak(newsLine)) {
      lineCount = 0;
      if (PromptAfterPage(s) == Answer::Quit) return;
      ClearPage(s);
    }
    AddLine(s, newsLine);
    if (lineCount == s.PageLines) {
      if (PromptAfterPage(s) == Answer::Quit) return;
      lineCount = 0;
    }
  }
  PromptAfterPage(s);
}

}  // namespace

void NewsViewer(Session& s, PageMaking making) {
  ClearPage(s);
  TextReader file = OpenTextFile(s.NewsFile);
  if (s.LocalMode == 1 || making == PageMaking::LineByLine) {
    ShowLineByLine(s, file);
  } else {
    ShowByPages(s, file);
  }
}

}  // namespace nd
