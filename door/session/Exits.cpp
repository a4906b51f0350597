#include "door/session/Exits.h"

#include <string>
#include <utility>

#include "door/base/Failure.h"
#include "door/base/NumberText.h"
#include "door/base/NumberWithSign.h"
#include "door/session/Output.h"
#include "door/session/PollPoint.h"
#include "door/session/StatusLine.h"

namespace nd {

namespace {

void TimeUp(Session& s) {
  ShowRed(s);
  const std::string text = "Time Limit has been Exceeded!";
  s.console.WriteLine(text);
  if (s.LocalMode != 1) {
    s.kit.SendString(text);
    s.kit.SendString(s.CRLF);
  }
  s.ExitReason = ExitTimeUp;
  ExitDoor(s);
}

void ShowWarning(Session& s) {
  const std::string text = "** You have" + NumberWithSign(s.LastWarning) + " minutes remaining! **";
  s.console.WriteLine({});
  s.console.WriteLine(text);
  if (s.LocalMode != 1) {
    SendLine(s);
    s.kit.SendString(text);
    s.kit.SendString(s.CRLF);
  }
  SendLine(s);
}

}  // namespace

void MinuteTick(Session& s) {
  // Kept within 16 bits: a session that starts at the lowest figure still ends at the first tick.
  s.TimeLeft = SaturatedInt16(s.TimeLeft - 1);
  UpdateMinutes(s);
  for (int warn : {3, 2, 1}) {
    if (s.TimeLeft == warn && s.LastWarning != warn) {
      s.LastWarning = s.TimeLeft;
      ShowWarning(s);
      return;
    }
  }
  if (s.TimeLeft <= 0) TimeUp(s);
}

void SysopReturn(Session& s) {
  SendLine(s);
  SendLine(s);
  s.OutText = "Sysop has requested that you return to ";
  ShowRed(s);
  s.OutText = s.BBSName;
  ShowYellow(s);
  SendLine(s);
  SendLine(s);
  SendLine(s);
  s.OutText = "Closing the ";
  ShowCyan(s);
  s.OutText = "Door and Returning to ";
  ShowCyan(s);
  s.OutText = s.BBSName;
  ShowWhite(s);
  SendLine(s);
  s.OutText = "Please Wait...";
  ShowMagenta(s);
  SendLine(s);
  ShowYellow(s);
  SendLine(s);
  s.ExitReason = ExitSysop;
  ExitDoor(s);
}

void StopOnSignal(Session& s) {
  // A hang-up of the caller's line can arrive as SIGHUP before the carrier loss is seen: it is still
  // a carrier loss.
  CheckCarrier(s);
  s.ExitReason = ExitSignal;
  ExitDoor(s);
}

void CheckCarrier(Session& s) {
  if (s.LocalMode == 1) return;
  if (s.kit.CarrierLost() == 0) return;
  s.kit.ClosePort();
  s.console.SetTextWindow(1, 25);
  s.console.ClearTextWindow();
  s.console.WriteLine({});
  s.console.SetColor(12, 0);
  s.console.WriteLine("Carrier Dropped !!!");
  s.ExitReason = ExitNoCarrier;
  s.LocalMode = 1;
  ExitDoor(s);
}

void ExitDoor(Session& s) {
  // An ending inside an ending (F10 or a stop signal while the farewell waits for a held caller) ends
  // the session from there, without waiting again.
  const bool nested = std::exchange(s.ExitStarted, true);
  if (s.ExitReason != ExitError && s.ExitReason != ExitSysop && s.ExitReason != ExitSignal) {
    SendLine(s);
    s.OutText = "Thanks for using the Newsdawn Door...";
    ShowYellow(s);
    SendLine(s);
  }
  if (s.LocalMode != 1) {
    // The farewell reaches the caller before the port is released. A caller who leaves by choice may
    // hold it as long as any output; an ending the door decides on waits only while the output moves.
    // Given up, the output the port still holds goes too, so that the close does not wait for it.
    // A stop signal waits for nothing: output the line takes at once (the erase of the character-set
    // question) is kept, anything more is given up.
    const Millis holdLimit = s.ExitReason == ExitChoice ? kHoldLimit : kEndingHoldLimit;
    bool sent = false;
    if (!nested && s.ExitReason == ExitSignal) {
      s.kit.PushOutput();
      sent = s.kit.OutputBacklog() == 0;
    } else if (!nested) {
      sent = AwaitOutput(s, 0, holdLimit);
    }
    s.kit.ClosePort(!sent);
  }
  throw SessionEnded{};
}

}  // namespace nd
