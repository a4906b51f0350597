#include "door/link/PortDevices.h"

#include "door/session/Failure.h"

namespace nd {

// Placeholder until the terminal-device line lands: no device can be opened yet.
std::unique_ptr<Line> OpenPortDevice(int /*port*/, int /*irq*/, int /*handshake*/) {
  throw DoorFailure{failure::DeviceIo};
}

}  // namespace nd
