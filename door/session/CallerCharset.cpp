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

// Whether the terminal speaks UTF-8, as its cursor report shows; nothing when no report came in time.
std::optional<bool> TerminalSpeaksUtf8(Session& s) {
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
  if (!column) return std::nullopt;
  return *column < 3;
}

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
  switch (s.Settings.charset) {
    case CallerCharset::Cp437:
      return;
    case CallerCharset::Utf8:
      s.kit.UseUtf8(true);
      return;
    case CallerCharset::Auto:
      // A monochrome caller asked for plain text: no escape sequence may reach that terminal.
      if (s.GraphicsMode == "COLOR") s.kit.UseUtf8(TerminalSpeaksUtf8(s).value_or(false));
      return;
    case CallerCharset::Ask: {
      // The terminal is asked first, in colour only; the caller when it gives no answer, or at once in
      // monochrome, where no escape sequence may go.
      const std::optional<bool> utf8 = s.GraphicsMode == "COLOR" ? TerminalSpeaksUtf8(s) : std::nullopt;
      s.kit.UseUtf8(utf8 ? *utf8 : CallerChoosesUtf8(s));
      return;
    }
  }
}

}  // namespace nd
