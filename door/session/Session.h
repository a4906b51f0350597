// The session record: every value the door's routines share, by the names the routines use,
// and the platform parts they act on. Every routine takes the one Session and nothing else.
#pragma once

#include <cstdint>
#include <string>

#include "door/link/Console.h"
#include "door/link/EventLoop.h"
#include "door/link/SerialKit.h"
#include "door/link/StandardError.h"
#include "door/session/DoorSettings.h"

namespace nd {

// Why the session ends.
inline constexpr std::int16_t ExitError = 0;
inline constexpr std::int16_t ExitChoice = 4;
inline constexpr std::int16_t ExitIdle = 7;
inline constexpr std::int16_t ExitNoCarrier = 8;
inline constexpr std::int16_t ExitTimeUp = 9;
inline constexpr std::int16_t ExitSysop = 10;
// A stop signal (SIGINT, SIGTERM, SIGHUP) asked the door to end: no farewell, the port is released.
inline constexpr std::int16_t ExitSignal = 11;

// The caller-side sequences that the colour routines and ClearScreen send; all empty unless loaded.
struct ColorCodes {
  std::string blue, green, cyan, red, magenta, yellow, white, clearScreen;
};

struct Session {
  Session(Console& theConsole, EventLoop& theEvents, SerialKit& theKit)
      : console(theConsole), events(theEvents), kit(theKit) {}

  // Identity and configuration.
  std::string BBSName;
  std::string DropFilePath;
  std::string BBSType;
  std::string DropName;
  std::string UserName;
  std::int16_t TimeLeft = 0;
  std::string ComPort;
  std::string SpeedLabel;
  std::string StatusSpeed;
  std::string GraphicsMode;
  std::int16_t LocalMode = 0;

  // Constants, set first by start-up and never changed.
  std::string ProgramTitle;
  std::string ProgramVersion;
  std::string CRLF;
  std::string ConsoleRubout;
  std::string CallerRubout;

  // Output, input and exit state.
  std::string OutText;
  std::string PendingColor;
  ColorCodes Codes;
  std::string InputLine;
  std::string HotKeyMode;
  std::string HotKeyNewLine;
  std::string NewsFile;
  std::int16_t ExitReason = ExitError;
  std::int16_t LastWarning = 0;
  bool ExitStarted = false;  // ExitDoor has begun: a further ending does not wait for the caller again
  // What takes back the flow's unfinished business on the caller's screen (the character-set question):
  // sent before an event's handler runs, so that an ending there leaves nothing of it behind.
  std::string PendingErase;

  // DOOR32.SYS: the comm type and the handle as the host wrote them (lines 1 and 2).
  std::int16_t CommType = 0;
  std::int16_t CommHandle = -1;

  // The [door] section of newsdawn.ini, read at start-up.
  DoorSettings Settings;
  // Lines of news a page: page_lines, or with "auto" what start-up learnt of the caller's screen.
  int PageLines = kStandardPageLines;
  // The caller's screen as the terminal reported it at start-up (0: not asked, or no answer), and the
  // screen length a drop file gives (DOOR.SYS line 21; 0 for none).
  int ScreenRows = 0;
  int ScreenColumns = 0;
  int DropScreenLength = 0;

  // Port selection.
  std::int16_t PortNumber = 0;
  std::int16_t PortIrq = 0;

  // The platform: the console model, the waits and events, the caller's line, and standard error for
  // complaints (the door's own; none in tests, where the error log alone takes them).
  Console& console;
  EventLoop& events;
  SerialKit& kit;
  StandardError* standardError = nullptr;
};

}  // namespace nd
