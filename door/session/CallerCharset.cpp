#include "door/session/CallerCharset.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "door/session/Exits.h"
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
  if (charset) s.kit.SendString(kEraseQuestion);
  return answers;
}

}  // namespace

void ChooseCallerCharset(Session& s) {
  if (s.LocalMode == 1) return;
  if (s.Settings.charset == CallerCharset::Utf8) s.kit.UseUtf8(true);
  // A monochrome caller asked for plain text: no escape sequence may reach that terminal.
  if (s.GraphicsMode != "COLOR") return;
  const bool askCharset = s.Settings.charset == CallerCharset::Auto;
  const bool askSize = s.Settings.pageLines == 0;
  if (!askCharset && !askSize) return;
  const Answers answers = AskTerminal(s, askCharset, askSize);
  // A UTF-8 terminal draws nothing for the three bytes and reports a column below 3.
  if (askCharset) s.kit.UseUtf8(answers.charset && answers.charset->column < 3);
  if (answers.size) {
    s.ScreenRows = answers.size->row;
    s.ScreenColumns = answers.size->column;
  }
}

}  // namespace nd
