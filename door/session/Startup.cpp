#include "door/session/Startup.h"

#include <new>

#include "door/link/Output.h"
#include "door/link/StatusLine.h"
#include "door/screens/MainMenu.h"
#include "door/screens/TitleScreen.h"
#include "door/session/BoardFiles.h"
#include "door/session/DropFile.h"
#include "door/session/ErrorTrap.h"
#include "door/session/Exits.h"
#include "door/session/Failure.h"
#include "door/session/PortSelect.h"
#include "door/session/UpperCase.h"

namespace nd {

std::string TakeArgument(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  const auto first = line.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : UpperCased(line.substr(first));
}

void SetConstants(Session& s) {
  s.ProgramTitle = "NEWSDAWN READER";
  s.ProgramVersion = "Version # 1.0";
  s.CRLF = "\r\n";
  s.ConsoleRubout = "\x1d \x1d";
  s.CallerRubout = "\x08 \x08";
}

namespace {

void SetLocalMode(Session& s) {
  s.LocalMode = 1;
  s.UserName = "SYSOP";
  s.StatusSpeed = "Local";
  s.ComPort = "0";
  s.BBSType = "LOCAL";
  s.GraphicsMode = "COLOR";
  s.TimeLeft = 999;
  s.BBSName = "DOS";
}

// Everything after the constants, in its order, with the trap armed around it.
void RunArmed(Session& s, const std::string& argument) {
  const bool local = argument == "LOCAL";
  if (!local) ReadConfigFile(s, argument);
  if (local) SetLocalMode(s);
  if (!local) {
    ReadBoardType(s);
    ReadDropFile(s);
    s.UserName = s.DropName;
    if (s.LocalMode == 1) {
      s.kit.OpenPort(0, 0, 0, 0, 0, 0);
      s.StatusSpeed = "Local";
    }
  }
  if (s.LocalMode != 1) {
    SelectPort(s);
    if (s.GraphicsMode == "COLOR") SetColorCodes(s);
    if (s.GraphicsMode == "MONO") SetMonoCodes(s);
    s.StatusSpeed = s.SpeedLabel;
    ArmHoldBreaker(s);
    OpenCallerPort(s);
  }
  s.events.ArmF10();
  s.events.ArmMinute();
  DrawStatusLine(s);
  if (s.LocalMode != 1) StartupCarrierCheck(s);
  TitleScreen(s);
  MainMenu(s);
}

}  // namespace

void RunSession(Session& s, const std::string& argument) {
  SetConstants(s);
  try {
    try {
      RunArmed(s, argument);
    } catch (const DoorFailure& failure) {
      ErrorTrap(s, failure.number);
    } catch (const std::bad_alloc&) {
      ErrorTrap(s, failure::OutOfMemory);
    }
  } catch (const SessionEnded&) {
  } catch (const DoorFailure&) {
    // A failure inside the trap itself (the caller's device failing again) is not trapped twice:
    // the session ends here and the port is released with the kit.
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace nd
