#include "door/session/CallerCharset.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "door/session/Exits.h"
#include "door/session/PollPoint.h"

namespace nd {

namespace {

constexpr std::string_view kQuestion = "\r\xEF\xBB\xBF\x1b[6n";
constexpr std::string_view kEraseQuestion = "\r\x1b[K";

// Picks the column out of a cursor-position report, ESC [ row ; column R, among whatever else arrives.
class CursorReport {
 public:
  // The column once a whole report has been taken in.
  std::optional<int> Take(int byte) {
    if (byte == 27) {
      state_ = State::Bracket;
      return std::nullopt;
    }
    switch (state_) {
      case State::Bracket:
        state_ = byte == '[' ? State::Row : State::Idle;
        digits_ = 0;
        break;
      case State::Row:
        if (byte == ';' && digits_ > 0) {
          state_ = State::Column;
          digits_ = 0;
          column_ = 0;
        } else if (!Digit(byte)) {
          state_ = State::Idle;
        }
        break;
      case State::Column:
        if (byte == 'R' && digits_ > 0) {
          state_ = State::Idle;
          return column_;
        }
        if (Digit(byte)) {
          column_ = std::min(column_ * 10 + (byte - '0'), 9999);
        } else {
          state_ = State::Idle;
        }
        break;
      case State::Idle:
        break;
    }
    return std::nullopt;
  }

 private:
  enum class State { Idle, Bracket, Row, Column };
  // A report has a few digits a number; a stream of them is not one.
  bool Digit(int byte) {
    if (byte < '0' || byte > '9' || digits_ == 5) return false;
    ++digits_;
    return true;
  }

  State state_ = State::Idle;
  int digits_ = 0;
  int column_ = 0;
};

bool TerminalSpeaksUtf8(Session& s) {
  s.kit.SendString(kQuestion);
  // A stop signal, F10 or the time running out ends the session from the wait below: the question is
  // erased before their ending shows.
  s.PendingErase = kEraseQuestion;
  Clock& clock = s.events.clock();
  const Millis deadline = clock.Now() + kCharsetAnswerWait;
  CursorReport report;
  std::optional<int> column;
  while (!column) {
    Poll(s);
    CheckCarrier(s);
    // One read of the line a pass: a caller who keeps sending cannot hold the door past the wait.
    if (s.kit.CharReady() == 1) {
      while (!column && s.kit.CharBuffered() == 1) column = report.Take(s.kit.ReadChar());
    }
    const Millis left = deadline - clock.Now();
    if (column || left <= 0) break;
    s.kit.PushOutput();
    LineWatch watch = s.kit.Watch();
    watch.maxWait = watch.maxWait < 0 ? left : std::min(watch.maxWait, left);
    s.events.WaitForLine(watch);
    s.kit.PushOutput();
  }
  s.PendingErase.clear();
  s.kit.SendString(kEraseQuestion);
  return column && *column < 3;
}

}  // namespace

void ChooseCallerCharset(Session& s) {
  if (s.LocalMode == 1) return;
  switch (s.Settings.charset) {
    case CallerCharset::Cp437:
      return;
    case CallerCharset::Utf8:
      s.kit.UseUtf8(true);
      return;
    case CallerCharset::Auto:
      // A monochrome caller asked for plain text: no escape sequence may reach that terminal.
      if (s.GraphicsMode == "COLOR") s.kit.UseUtf8(TerminalSpeaksUtf8(s));
      return;
  }
}

}  // namespace nd
