#include "door/session/Startup.h"

#include <optional>
#include <string>
#include <vector>

#include "door/base/Failure.h"
#include "shared/AsciiCase.h"
#include "door/session/BoardFiles.h"
#include "door/session/CallerCharset.h"
#include "door/session/DropFile.h"
#include "door/session/ErrorTrap.h"
#include "door/session/Exits.h"
#include "door/session/Output.h"
#include "door/session/PageLength.h"
#include "door/session/PortSelect.h"
#include "door/session/StatusLine.h"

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

}  // namespace

void StartSession(Session& s, const std::string& argument) {
  const bool local = argument == "LOCAL";
  // Each mistake is a line of the error log; standard error has them too once it is known not to be
  // the caller's line.
  std::vector<std::string> complaints;
  s.Settings = ReadDoorSettings(".", complaints);
  for (const auto& complaint : complaints) Complain(s, failure::SettingsLine, complaint);
  // A drop file named directly: one command line serves every node, the family following from the name.
  const auto dropFamily = local ? std::nullopt : DropFileFamilyOf(argument);
  if (dropFamily) TakeDropFileArgument(s, argument, *dropFamily);
  if (!local && !dropFamily) ReadConfigFile(s, argument);
  if (local) SetLocalMode(s);
  if (!local) {
    if (!dropFamily) ReadBoardType(s);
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
    OpenCallerPort(s);
  }
  // Only now is it known whether the sysop's terminal is the caller's line (then nothing is drawn), and
  // whether standard error is.
  const LineWatch line = s.kit.Watch();
  if (s.standardError) {
    const int callerFds[] = {line.inputFd, line.outputFd};
    s.standardError->Settle(callerFds);
  }
  s.events.OpenConsole(line.inputFd);
  // With nobody but the sysop, a console that goes away ends the session.
  if (s.LocalMode == 1) s.events.EndWithConsole();
  s.events.ArmF10();
  s.events.ArmMinute();
  DrawStatusLine(s);
  if (s.LocalMode != 1) StartupCarrierCheck(s);
  ChooseCallerCharset(s);
  ChoosePageLines(s);
}

}  // namespace nd
