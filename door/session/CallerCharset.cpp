#include "door/session/CallerCharset.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "door/session/Exits.h"
#include "door/session/Input.h"
#include "door/session/Output.h"
#include "door/session/PollPoint.h"

namespace nd {

namespace {

constexpr std::string_view kQuestion = "\r\xEF\xBB\xBF\x1b[6n";
constexpr std::string_view kEraseQuestion = "\r\x1b[K";

// The size question: the cursor taken as far as it goes (the terminal stops it at its last row and
// column), where it is asked, and put back.
constexpr std::string_view kSizeQuestion = "\0337\033[999;999H\033[6n\0338";

struct CursorPlace {
  int row = 0;
  int column = 0;
};

// Picks a cursor-position report, ESC [ row ; column R, out of whatever else arrives.
class CursorReport {
 public:
  // The place once a whole report has been taken in.
  std::optional<CursorPlace> Take(int byte) {
    if (byte == 27) {
      state_ = State::Bracket;
      return std::nullopt;
    }
    switch (state_) {
      case State::Bracket:
        state_ = byte == '[' ? State::Row : State::Idle;
        digits_ = 0;
        place_ = {};
        break;
      case State::Row:
        if (byte == ';' && digits_ > 0) {
          state_ = State::Column;
          digits_ = 0;
        } else if (!Digit(byte, place_.row)) {
          state_ = State::Idle;
        }
        break;
      case State::Column:
        if (byte == 'R' && digits_ > 0) {
          state_ = State::Idle;
          return place_;
        }
        if (!Digit(byte, place_.column)) state_ = State::Idle;
        break;
      case State::Idle:
        break;
    }
    return std::nullopt;
  }

 private:
  enum class State { Idle, Bracket, Row, Column };
  // A report has a few digits a number; a stream of them is not one.
  bool Digit(int byte, int& number) {
    if (byte < '0' || byte > '9' || digits_ == 5) return false;
    ++digits_;
    number = std::min(number * 10 + (byte - '0'), 9999);
    return true;
  }

  State state_ = State::Idle;
  int digits_ = 0;
  CursorPlace place_;
};

// What the terminal answered: each question's report, in the order they were asked.
struct Answers {
  std::optional<CursorPlace> charset;
  std::optional<CursorPlace> size;
};

// Asks the questions wanted in one go and waits once, for the answers to all of them or the end of
// the wait, whichever comes first.
Answers AskTerminal(Session& s, bool charset, bool size) {
  std::string questions;
  if (charset) questions += kQuestion;
  if (size) questions += kSizeQuestion;
  s.kit.SendString(questions);
  // A stop signal, F10 or the time running out ends the session from the wait below: the character
  // set's question is erased before their ending shows.
  if (charset) s.PendingErase = kEraseQuestion;
  Clock& clock = s.events.clock();
  const Millis deadline = clock.Now() + kCharsetAnswerWait;
  CursorReport report;
  Answers answers;
  const auto answered = [&] { return (!charset || answers.charset) && (!size || answers.size); };
  while (!answered()) {
    Poll(s);
    CheckCarrier(s);
    // One read of the line a pass: a caller who keeps sending cannot hold the door past the wait.
    if (s.kit.CharReady() == 1) {
      while (!answered() && s.kit.CharBuffered() == 1) {
        const auto place = report.Take(s.kit.ReadChar());
        if (!place) continue;
        // The reports come in the order the questions went out.
        if (charset && !answers.charset) {
          answers.charset = place;
        } else {
          answers.size = place;
        }
      }
    }
    const Millis left = deadline - clock.Now();
    if (answered() || left <= 0) break;
    s.kit.PushOutput();
    LineWatch watch = s.kit.Watch();
    watch.maxWait = watch.maxWait < 0 ? left : std::min(watch.maxWait, left);
    s.events.WaitForLine(watch);
    s.kit.PushOutput();
  }
  // The size question moved the cursor and put it back; only the character set's leaves marks.
  s.PendingErase.clear();
  if (charset) s.kit.SendString(kEraseQuestion);
  return answers;
}

// A UTF-8 terminal draws nothing for the three bytes and reports a column below 3.
bool SpeaksUtf8(const CursorPlace& report) { return report.column < 3; }

// The same box drawn in both character sets: a terminal shows one of the two lines as a box and the
// other as odd letters or marks.
constexpr std::string_view kBoxCp437 = "1  \xDA\xC4\xC4\xC2\xC4\xC4\xBF";
constexpr std::string_view kBoxUtf8 = "2  \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\xAC\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90";
constexpr std::string_view kWhichLine = "Which line shows a box? (1/2) ";

// Asks the caller which of the two boxes the terminal draws, one key, until it is 1 or 2; the ordinary
// line input takes the key, so the inactivity limit, F10, a stop signal and a lost carrier end the
// session here as at any prompt. True for the UTF-8 line.
bool CallerChoosesUtf8(Session& s) {
  s.OutText = std::string(kBoxCp437);
  SendLine(s);
  s.OutText = std::string(kBoxUtf8);
  SendLine(s);
  const std::string hotKey = std::exchange(s.HotKeyMode, "ON");
  const std::string newLine = std::exchange(s.HotKeyNewLine, "");
  do {
    s.OutText = std::string(kWhichLine);
    SendText(s);
    GetLine(s);
  } while (s.InputLine != "1" && s.InputLine != "2");
  s.HotKeyMode = hotKey;
  s.HotKeyNewLine = newLine;
  return s.InputLine == "2";
}

}  // namespace

void ChooseCallerCharset(Session& s) {
  if (s.LocalMode == 1) return;
  const CallerCharset wanted = s.Settings.charset;
  if (wanted == CallerCharset::Utf8) s.kit.UseUtf8(true);
  // A monochrome caller asked for plain text: no escape sequence may reach that terminal, so with "ask"
  // the caller is asked at once.
  if (s.GraphicsMode != "COLOR") {
    if (wanted == CallerCharset::Ask) s.kit.UseUtf8(CallerChoosesUtf8(s));
    return;
  }
  const bool askCharset = wanted == CallerCharset::Auto || wanted == CallerCharset::Ask;
  const bool askSize = s.Settings.pageLines == 0;
  if (!askCharset && !askSize) return;
  const Answers answers = AskTerminal(s, askCharset, askSize);
  if (answers.size) {
    s.ScreenRows = answers.size->row;
    s.ScreenColumns = answers.size->column;
  }
  if (!askCharset) return;
  if (answers.charset) {
    s.kit.UseUtf8(SpeaksUtf8(*answers.charset));
  } else {
    // No answer: "auto" takes code page 437; "ask" lets the caller say.
    s.kit.UseUtf8(wanted == CallerCharset::Ask && CallerChoosesUtf8(s));
  }
}

}  // namespace nd
