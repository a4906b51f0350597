#include "door/session/Output.h"

#include <utility>

#include "door/session/Exits.h"
#include "door/session/PollPoint.h"

namespace nd {

namespace {

// SendText without the poll point in front, for routines that already passed one.
void ShowStaged(Session& s) {
  s.console.WriteText(s.OutText);
  CheckCarrier(s);
  if (s.LocalMode != 1) {
    s.kit.SendString(s.PendingColor);
    s.kit.SendMoved(std::move(s.OutText));  // a huge news line is queued, not copied
  }
  s.OutText.clear();
  s.PendingColor.clear();
}

void ShowInColor(Session& s, int foreground, const std::string& code) {
  Poll(s);
  s.console.SetColor(foreground, 0);
  s.PendingColor = code;
  ShowStaged(s);
}

}  // namespace

void SendText(Session& s) {
  Poll(s);
  ShowStaged(s);
}

void SendLine(Session& s) {
  Poll(s);
  if (s.LocalMode == 1) {
    s.console.WriteLine(s.OutText);
  } else {
    s.kit.SendString(s.PendingColor);
    s.PendingColor.clear();
    s.console.WriteLine(s.OutText);
    s.kit.SendMoved(std::move(s.OutText));
    s.kit.SendString(s.CRLF);
    CheckCarrier(s);
  }
  s.OutText.clear();
}

void ShowBlue(Session& s) { ShowInColor(s, 9, s.Codes.blue); }
void ShowGreen(Session& s) { ShowInColor(s, 10, s.Codes.green); }
void ShowCyan(Session& s) { ShowInColor(s, 11, s.Codes.cyan); }
void ShowRed(Session& s) { ShowInColor(s, 12, s.Codes.red); }
void ShowMagenta(Session& s) { ShowInColor(s, 13, s.Codes.magenta); }
void ShowYellow(Session& s) { ShowInColor(s, 14, s.Codes.yellow); }
void ShowWhite(Session& s) { ShowInColor(s, 15, s.Codes.white); }

void ClearScreen(Session& s) {
  Poll(s);
  s.PendingColor = s.Codes.clearScreen;
  ShowStaged(s);
}

void SetColorCodes(Session& s) {
  const std::string esc = "\x1b";
  // ESC [2J homed the cursor on the ANSI terminals of DOS but not on VT100-style ones (xterm, tmux,
  // PuTTY, most telnet and ssh clients): ESC [H puts a cleared screen's first row at the top there too.
  s.Codes = ColorCodes{esc + "[1;34;40m", esc + "[1;32;40m", esc + "[1;36;40m", esc + "[1;31;40m",
                       esc + "[1;35;40m", esc + "[1;33;40m", esc + "[1;37;40m", esc + "[2J" + esc + "[H"};
}

void SetMonoCodes(Session& s) { s.Codes = ColorCodes{}; }

}  // namespace nd
