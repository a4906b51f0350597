#include "door/session/Input.h"

#include <algorithm>
#include <string>

#include "door/session/Exits.h"
#include "door/session/Output.h"
#include "door/session/PollPoint.h"

namespace nd {

namespace {

constexpr char kBackspace = 8;
constexpr char kEnter = 13;
// The longest line GetLine takes. Every answer the screens ask for is a few characters; a chunk that
// would make the line longer is ignored like any other unusable input, so that a caller who keeps
// sending grows neither the line, nor its echo, nor the console's copy.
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

// A chunk is accepted when it sorts strictly between the one-byte strings 31 and 127: for one
// character that is 32 to 126; a longer chunk passes when its first byte is 31 to 126.
bool Accepted(const std::string& chunk) {
  static const std::string low(1, '\x1f');
  static const std::string high(1, '\x7f');
  const auto less = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  };
  return less(low, chunk) && less(chunk, high);
}

// Everything the caller has sent shows before the door sits down to wait for an answer.
void WaitForInput(Session& s) {
  s.kit.PushOutput();
  s.events.Wait(s.kit.Watch());
  s.kit.PushOutput();
}

}  // namespace

void GetLine(Session& s) {
  s.InputLine.clear();
  int lineLength = 0;
  const int idleMark = s.TimeLeft;
  s.kit.FlushInput();
  // One buffer for every pass: a caller who keeps sending costs no allocation per chunk.
  std::string chunk;
  for (;;) {
    Poll(s);
    if (idleMark - s.TimeLeft >= 3) InactivityEnding(s);
    chunk.clear();
    if (std::string key = s.events.ReadKey(); !key.empty()) {
      chunk = key;
    } else {
      CheckCarrier(s);
      if (s.kit.CharReady() == 0) {
        WaitForInput(s);
        continue;
      }
      // The chunk is what was waiting when it was formed: one read of the line. A caller who keeps
      // sending only makes more chunks, and events are served between them.
      while (s.kit.CharBuffered() == 1) {
        chunk.push_back(static_cast<char>(s.kit.ReadChar()));
        CheckCarrier(s);
      }
    }
    if (chunk.size() == 1 && chunk[0] == kBackspace) {
      if (lineLength != 0) {
        s.console.WriteText(s.ConsoleRubout);
        if (s.LocalMode != 1) s.kit.SendString(s.CallerRubout);
        s.InputLine.pop_back();
        --lineLength;
      }
    } else if (chunk.size() == 1 && chunk[0] == kEnter) {
      SendLine(s);
      return;
    } else if (Accepted(chunk) && s.InputLine.size() + chunk.size() <= kLongestInputLine) {
      if (s.LocalMode != 1) s.kit.SendString(chunk);
      s.console.WriteText(chunk);
      s.InputLine += chunk;
      if (s.HotKeyMode == "ON") {
        if (s.HotKeyNewLine != "N") {
          s.console.WriteLine({});
          if (s.LocalMode != 1) s.kit.SendString(s.CRLF);
        }
        return;
      }
      lineLength += static_cast<int>(chunk.size());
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
