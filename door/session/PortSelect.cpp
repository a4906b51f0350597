#include "door/session/PortSelect.h"

#include <string>
#include <string_view>

#include "door/base/Failure.h"
#include "door/base/NumberText.h"
#include "door/base/TextFile.h"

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

}  // namespace

void SelectPort(Session& s) {
  s.PortNumber = NumberFromText(s.ComPort);
  s.PortIrq = 0;
  ApplyPortFile(s, 3, "PORT3.TXT");
  ApplyPortFile(s, 4, "PORT4.TXT");
}

void OpenCallerPort(Session& s) { s.kit.OpenPort(s.PortNumber, s.PortIrq, 0, 0, 0, 3); }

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
