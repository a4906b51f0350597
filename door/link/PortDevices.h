// Port values of the serial kit mapped onto this system's terminal devices.
//
// Port 1 to 4, and the standard bases 3F8h, 2F8h, 3E8h and 2E8h, are COM1 to COM4: the entry "COMn" of
// the current directory when there is one (matched without regard to case, normally a symbolic link to
// the real device), otherwise ttyS0 to ttyS3. Any other value is a UART base address and opens the ttyS
// device whose kernel description gives that I/O port, and nothing else. A non-zero IRQ must agree with
// the interrupt line the kernel gives for the device, where it gives one.
#pragma once

#include <memory>
#include <string>

#include "door/link/Line.h"

namespace nd {

// Where the system keeps its terminal devices and the kernel's description of them.
struct DeviceTree {
  std::string devices = "/dev";
  std::string ttyClass = "/sys/class/tty";
};

// Opens the caller's line for a port value and an IRQ (0: whatever the kernel uses) on this system.
// Throws DoorFailure 57 when there is no such device, or it is not a terminal, or it cannot be opened.
std::unique_ptr<Line> OpenPortDevice(int port, int irq, int handshake);

// The same with the devices and their descriptions looked up in the given tree.
std::unique_ptr<Line> OpenPortDeviceIn(const DeviceTree& tree, int port, int irq, int handshake);

}  // namespace nd
