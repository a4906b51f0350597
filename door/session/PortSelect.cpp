#include "door/session/PortSelect.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/base/Failure.h"
#include "door/base/NumberText.h"
#include "door/base/TextFile.h"
#include "door/link/InheritedLine.h"
#include "door/link/TelnetFilter.h"
#include "shared/SetupFiles.h"

namespace nd {

namespace {

// When the port is the one the file is for and the file exists, its two lines override the settings.
void ApplyPortFile(Session& s, int port, std::string_view fileName) {
  if (s.PortNumber != port || !IsOrdinaryFile(fileName)) return;
  TextReader file = OpenTextFile(fileName);
  s.ComPort = file.ReadLine();
  const std::string irqText = file.ReadLine();
  s.PortNumber = NumberFromText(s.ComPort);
  s.PortIrq = NumberFromText(irqText);
}

bool HostHandsTheLine(const Session& s) { return s.BBSType == setupfiles::kDoor32; }

// The line behind DOOR32.SYS's handle or the standard streams, with the telnet filter next to it while
// the settings have telnet on: the caller's keys then lose telnet commands and CR LF or CR NUL, and
// 255 is doubled on output only on a socket, where the host hands over the raw telnet stream. With
// telnet off the caller's bytes are keys as they come, as on a serial line.
void OpenHostLine(Session& s) {
  InheritedLine line = OpenInheritedLine(s.CommHandle);
  std::vector<std::unique_ptr<LineFilter>> filters;
  if (s.Settings.telnet) filters.push_back(std::make_unique<TelnetFilter>(line.kind == LineKind::Socket));
  s.kit.SetFilters(std::move(filters));
  s.kit.OpenLine(std::move(line.line));
}

}  // namespace

void SelectPort(Session& s) {
  // A host's handle is no COM port: the port files do not apply to it.
  if (HostHandsTheLine(s)) return;
  s.PortNumber = NumberFromText(s.ComPort);
  s.PortIrq = 0;
  ApplyPortFile(s, 3, "PORT3.TXT");
  ApplyPortFile(s, 4, "PORT4.TXT");
}

void OpenCallerPort(Session& s) {
  if (HostHandsTheLine(s)) {
    OpenHostLine(s);
    return;
  }
  s.kit.OpenPort(s.PortNumber, s.PortIrq, 0, 0, 0, 3);
}

void StartupCarrierCheck(Session& s) {
  if (s.kit.CarrierLost() == 0) return;
  Console& c = s.console;
  c.ClearTextWindow();
  c.SetColor(12, 0);
  c.WriteLine("Carrier Dropped !!!");
  c.WriteLine({});
  c.SetColor(11, 0);
  c.WriteText("Closing the");
  c.SetColor(11, 0);
  c.WriteLine(" Door and Returning to BBS!");
  c.WriteLine({});
  c.SetColor(13, 0);
  c.WriteLine("Using fast exit to save data...");
  c.SetColor(14, 0);
  s.kit.ClosePort();
  throw SessionEnded{};
}

}  // namespace nd
