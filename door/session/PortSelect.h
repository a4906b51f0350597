// The caller's port: ComPort to PortNumber and PortIrq with the optional port files, the opening of
// the port, and the start-up check that the caller is still there.
#pragma once

#include "door/session/Session.h"

namespace nd {

// Nothing for DOOR32.SYS, whose handle is no port.
void SelectPort(Session& s);
// OpenPort with PortNumber, PortIrq, 0, 0, speed 0 and handshake 3; for DOOR32.SYS the line the host
// handed over (see InheritedLine.h), behind the telnet filter. Throws DoorFailure 57 when there is none.
void OpenCallerPort(Session& s);
// Ends the door at once, on the console only and without ExitDoor, when the carrier is already gone.
void StartupCarrierCheck(Session& s);

}  // namespace nd
