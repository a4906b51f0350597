// Port numbers of the serial kit mapped onto this system's serial devices.
#pragma once

#include <memory>

#include "door/link/Line.h"

namespace nd {

// Opens the caller's line for a port value (1 to 4, or a UART base address) and an IRQ.
// Throws DoorFailure 57 when there is no such device or it cannot be used as the caller's line.
std::unique_ptr<Line> OpenPortDevice(int port, int irq, int handshake);

}  // namespace nd
