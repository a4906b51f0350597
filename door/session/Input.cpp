#include "door/session/Input.h"

#include <algorithm>
#include <string>

#include "door/session/Exits.h"
#include "door/session/Output.h"
#include "door/session/PollPoint.h"
#include "shared/AsciiCase.h"

namespace nd {

namespace {

// The longest line GetLine takes. Every answer the screens ask for is a few characters; what would
// make the line longer is ignored like any other unusable input, so that a caller who keeps sending
// grows neither the line, nor its echo, nor the console's copy.
constexpr std::size_t kLongestInputLine = 4096;

[[noreturn]] void InactivityEnding(Session& s) {
  ClearScreen(s);
  s.console.ClearTextWindow();
  SendLine(s);
  SendLine(s);
  s.OutText = "No input in 3 minutes!";
  ShowYellow(s);
  SendLine(s);
  SendLine(s);
  s.OutText = "Exiting the game...";
  ShowWhite(s);
  SendLine(s);
  s.ExitReason = ExitIdle;
  ExitDoor(s);
}

// The sysop's keys come one at a time, each a piece of its own: Backspace, Enter, or a character
// accepted when the key sorts strictly between the one-byte strings 31 and 127 (32 to 126 for one
// character; an extended key, 0 and a scan code, is not).
KeyPiece ConsolePiece(const std::string& key) {
  if (key == "\b") return {KeyPiece::Kind::Erase, {}};
  if (key == "\r") return {KeyPiece::Kind::Enter, {}};
  static const std::string low(1, '\x1f');
  static const std::string high(1, '\x7f');
  const auto less = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  };
  if (less(low, key) && less(key, high)) return {KeyPiece::Kind::Text, key};
  return {};
}

// Everything the caller has sent shows before the door sits down to wait for an answer.
void WaitForInput(Session& s) {
  s.kit.PushOutput();
  s.events.Wait(s.kit.Watch());
  s.kit.PushOutput();
}

// Whether a key answers on its own: with answerKeys, only those keys, whatever their case.
bool AnswersAlone(std::string_view key, std::string_view answerKeys) {
  if (key.size() != 1) return false;
  return answerKeys.find(UpperAtoZ(key[0])) != std::string_view::npos;
}

}  // namespace

void GetLine(Session& s) {
  s.kit.FlushInput();
  GetLineFlushed(s);
}

void GetLineFlushed(Session& s) { GetLineFlushed(s, {}); }

void GetLineFlushed(Session& s, std::string_view answerKeys) {
  s.InputLine.clear();
  const int idleMark = s.TimeLeft;
  const bool hotKey = s.HotKeyMode == "ON";
  const bool someKeys = !answerKeys.empty();
  std::string consoleKey;
  for (;;) {
    Poll(s);
    if (idleMark - s.TimeLeft >= 3) InactivityEnding(s);
    KeyPiece piece;
    if (consoleKey = s.events.ReadKey(); !consoleKey.empty()) {
      piece = ConsolePiece(consoleKey);
    } else {
      CheckCarrier(s);
      // A piece at a time from what the caller's line gave, in order; events are served between them.
      const bool oneKey = hotKey || (someKeys && s.InputLine.empty());
      piece = s.kit.NextKey(oneKey ? 1 : kLongestInputLine);
      if (piece.kind == KeyPiece::Kind::None) {
        // An answer already on the line is taken at the next poll point, without a wait.
        s.kit.PushOutput();
        if (!s.events.OnlyTheLineToWaitFor() || !s.kit.ReadBeforeWaiting()) WaitForInput(s);
        continue;
      }
      CheckCarrier(s);
    }
    switch (piece.kind) {
      case KeyPiece::Kind::None:
        break;
      case KeyPiece::Kind::Erase:
        if (!s.InputLine.empty()) {
          s.console.WriteText(s.ConsoleRubout);
          if (s.LocalMode != 1) s.kit.SendString(s.CallerRubout);
          s.InputLine.pop_back();
        }
        break;
      case KeyPiece::Kind::Enter:
        SendLine(s);
        return;
      case KeyPiece::Kind::Text: {
        // Characters past the longest line are dropped one by one, however they arrived.
        const std::string_view text = piece.text.substr(0, kLongestInputLine - s.InputLine.size());
        if (text.empty()) break;
        const bool answersAlone = someKeys && s.InputLine.empty() && AnswersAlone(text, answerKeys);
        if (hotKey && someKeys && !answersAlone) break;
        if (s.LocalMode != 1) s.kit.SendString(text);
        s.console.WriteText(text);
        s.InputLine += text;
        if (answersAlone && !hotKey) return;
        if (hotKey) {
          // The first key of a read answers. What came behind it in the same read (a line-mode
          // client's line end) goes as type-ahead when the next read begins.
          if (s.HotKeyNewLine != "N") {
            s.console.WriteLine({});
            if (s.LocalMode != 1) s.kit.SendString(s.CRLF);
          }
          return;
        }
        break;
      }
    }
  }
}

void WaitForEnter(Session& s) {
  s.OutText = "Press [";
  ShowYellow(s);
  s.OutText = "ENTER";
  ShowRed(s);
  s.OutText = "] to continue...";
  ShowYellow(s);
  GetLine(s);
}

}  // namespace nd
