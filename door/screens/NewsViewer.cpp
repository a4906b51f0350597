#include "door/screens/NewsViewer.h"

#include <string>
#include <string_view>
#include <vector>

#include "door/base/TextFile.h"
#include "door/link/SerialKit.h"
#include "shared/AsciiCase.h"
#include "door/session/Exits.h"
#include "door/session/Input.h"
#include "door/session/Output.h"
#include "door/session/PollPoint.h"

namespace nd {

namespace {

constexpr int kPageLines = 21;
constexpr std::string_view kPromptText = "<Any Key> to Continue -- (Q)uit to Main Menu";

enum class Answer { Continue, Quit };

// In colour a line that is empty or only blanks separates two stories; tabs are not blanks.
bool IsStoryBreak(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

void ClearPage(Session& s) {
  ClearScreen(s);
  s.console.ClearTextWindow();
}

// ---------------------------------------------------------------------------------------------
// Line by line, every line through the general output routines: a LOCAL session's way.

Answer PagePrompt(Session& s) {
  SendLine(s);
  s.HotKeyNewLine = "N";
  s.HotKeyMode = "ON";
  s.OutText = kPromptText;
  ShowYellow(s);
  GetLine(s);
  s.HotKeyNewLine = "Y";
  s.HotKeyMode = "OFF";
  if (UpperCased(s.InputLine) == "Q") return Answer::Quit;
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
    if (lineCount == kPageLines) {
      if (PagePrompt(s) == Answer::Quit) return;
      lineCount = 0;
    }
  }
  PagePrompt(s);
}

// ---------------------------------------------------------------------------------------------
// A page at a time, for a caller: the same bytes in the same order as line by line, but the lines are
// queued as they are read, and the page goes out with its prompt before the console is brought up to
// date; the caller reads it while the door does the rest. One poll point a page (the prompt's), as the
// caller cannot answer sooner anyway.

class Page {
 public:
  explicit Page(Session& s) : s_(s) {}
  // Whatever the page held reaches the console however the page ends (Q, the file's end, a failure).
  ~Page() { ToConsole(); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Queues a news line for the caller (the line may be taken); its console copy waits for ToConsole().
  void Add(std::string& line);
  // The lines added since the last call, drawn on the console as line by line draws them.
  void ToConsole();

 private:
  Session& s_;
  std::string text_;                // the lines for the console, one after another
  std::vector<std::size_t> ends_;  // where each ends in text_
};

void Page::Add(std::string& line) {
  s_.kit.SendString(s_.Codes.white);
  if (line.size() >= SerialKit::kDefaultOutputChunk) {
    // A long line is queued as it stands, not copied: a huge one would be held twice.
    ToConsole();
    s_.console.SetColor(15, 0);
    s_.console.WriteLine(line);
    s_.kit.SendMoved(std::move(line));
  } else {
    text_ += line;
    ends_.push_back(text_.size());
    s_.kit.SendString(line);
  }
  s_.kit.SendString(s_.CRLF);
  // A page of long lines to a caller who holds output waits for room as line by line does, serving
  // events meanwhile: the console first has everything that came before.
  if (s_.kit.OutputBacklog() > kOutputRoom) {
    ToConsole();
    Poll(s_);
    CheckCarrier(s_);
  }
}

void Page::ToConsole() {
  if (ends_.empty()) return;
  s_.console.SetColor(15, 0);
  std::size_t begin = 0;
  for (const std::size_t end : ends_) {
    s_.console.WriteLine(std::string_view(text_).substr(begin, end - begin));
    begin = end;
  }
  text_.clear();
  ends_.clear();
}

Answer PromptAfterPage(Session& s, Page& page) {
  s.kit.SendString(s.CRLF);
  s.kit.SendString(s.Codes.yellow);
  s.kit.SendString(kPromptText);
  s.HotKeyNewLine = "N";
  s.HotKeyMode = "ON";
  // Type-ahead is dropped before the prompt goes out, not after: an answer sent the moment the prompt
  // arrives must not be thrown away with it.
  s.kit.FlushInput();
  s.kit.PushOutput();
  page.ToConsole();
  s.console.WriteLine({});
  s.console.SetColor(14, 0);
  s.console.WriteText(kPromptText);
  GetLineFlushed(s);
  s.HotKeyNewLine = "Y";
  s.HotKeyMode = "OFF";
  if (UpperCased(s.InputLine) == "Q") return Answer::Quit;
  s.kit.SendString(s.CRLF);
  s.console.WriteLine({});
  return Answer::Continue;
}

void ShowByPages(Session& s, TextReader& file) {
  Page page(s);
  std::string newsLine;  // one text for every line: no allocation per line
  int lineCount = 0;
  const bool color = s.GraphicsMode == "COLOR";
  while (!file.AtEnd()) {
    ++lineCount;
    file.ReadLine(newsLine);
    if (color && IsStoryBreak(newsLine)) {
      lineCount = 0;
      if (PromptAfterPage(s, page) == Answer::Quit) return;
      ClearPage(s);
    }
    page.Add(newsLine);
    if (lineCount == kPageLines) {
      if (PromptAfterPage(s, page) == Answer::Quit) return;
      lineCount = 0;
    }
  }
  PromptAfterPage(s, page);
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
