#include "door/link/PortDevices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "door/base/DosPath.h"
#include "door/base/ErrorNumbers.h"
#include "door/base/Failure.h"
#include "shared/UniqueFd.h"
#include "door/link/HungUpLine.h"
#include "door/link/TtyLine.h"

namespace nd {

namespace {

constexpr int kStandardBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kHighestIoPort = 0xFFFF;

// Pseudo-terminal slaves (devpts) have these majors.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

[[noreturn]] void NoDevice(std::string detail) { throw DoorFailure{failure::DeviceIo, std::move(detail)}; }

std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%Xh", static_cast<unsigned>(value));
  return text;
}

// 1 to 4 for a COM port given by number or by its standard base, 0 for anything else.
int ComNumberOf(int port) {
  if (port >= 1 && port <= 4) return port;
  const auto* base = std::find(std::begin(kStandardBases), std::end(kStandardBases), port);
  return base == std::end(kStandardBases) ? 0 : static_cast<int>(base - std::begin(kStandardBases)) + 1;
}

// The first line of a small file such as a kernel attribute; nothing when it cannot be read.
std::optional<std::string> FirstLineOf(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// A kernel attribute holding one number, decimal or 0x-hexadecimal.
std::optional<unsigned long> NumberAttribute(const std::filesystem::path& path) {
  const auto text = FirstLineOf(path);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text->c_str(), &end, 0);
  if (errno != 0 || end == text->c_str() || *end != '\0') return std::nullopt;
  return value;
}

// The entries of the kernel's terminal class, in byte order so that the choice never depends on
// the order the directory lists them in.
std::vector<std::string> TtyClassEntries(const DeviceTree& tree) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(tree.ttyClass, error), end; !error && it != end;
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The ttyS device whose UART sits at the given I/O port.
std::string DeviceAtBase(const DeviceTree& tree, int base) {
  if (base < 0 || base > kHighestIoPort) NoDevice("port " + std::to_string(base) + ": no COM port and no I/O address");
  for (const std::string& name : TtyClassEntries(tree)) {
    if (!name.starts_with("ttyS")) continue;
    const auto port = NumberAttribute(std::filesystem::path(tree.ttyClass) / name / "port");
    if (port && *port == static_cast<unsigned long>(base)) return tree.devices + "/" + name;
  }
  NoDevice("port " + Hex(base) + ": no ttyS device at that I/O address in " + tree.ttyClass);
}

// The device a port value stands for.
std::string DevicePathFor(const DeviceTree& tree, int port) {
  const int com = ComNumberOf(port);
  if (com == 0) return DeviceAtBase(tree, port);
  // An entry that is present is the sysop's choice, even when it leads nowhere: that is reported,
  // never quietly replaced by the standard device.
  const std::string entry = ResolveDosPath("COM" + std::to_string(com));
  struct stat info {};
  if (lstat(entry.c_str(), &info) == 0) return entry;
  return tree.devices + "/ttyS" + std::to_string(com - 1);
}

// An IRQ that disagrees with the one the kernel gives for the device means a wrong port file.
void CheckIrq(const DeviceTree& tree, const std::string& path, dev_t device, int irq) {
  if (irq == 0) return;
  const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (const std::string& name : TtyClassEntries(tree)) {
    const std::filesystem::path entry = std::filesystem::path(tree.ttyClass) / name;
    if (FirstLineOf(entry / "dev") != number) continue;
    const auto kernelIrq = NumberAttribute(entry / "irq");
    // 0 from the kernel means the port is polled: there is no line to compare with.
    if (kernelIrq && *kernelIrq != 0 && *kernelIrq != static_cast<unsigned long>(irq)) {
      NoDevice(path + ": IRQ " + std::to_string(irq) + " was given, the kernel has the device on IRQ " +
               std::to_string(*kernelIrq));
    }
    return;
  }
}

bool IsPseudoTerminalSlave(dev_t device) {
  return major(device) >= kPtySlaveMajorFirst && major(device) <= kPtySlaveMajorLast;
}

}  // namespace

std::unique_ptr<Line> OpenPortDevice(int port, int irq, int handshake) {
  return OpenPortDeviceIn(DeviceTree{}, port, irq, handshake);
}

std::unique_ptr<Line> OpenPortDeviceIn(const DeviceTree& tree, int port, int irq, int handshake) {
  const std::string path = DevicePathFor(tree, port);
  // Only character devices are opened at all: opening anything else (a FIFO, a file) could have
  // effects of its own. Whether it is a terminal is known only once it is open.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) NoDevice(ErrnoDetail(path, errno));
  if (!S_ISCHR(info.st_mode)) NoDevice(path + ": not a character device");
  UniqueFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) {
    if (errno == EIO && IsPseudoTerminalSlave(info.st_rdev)) return std::make_unique<HungUpLine>();
    NoDevice(ErrnoDetail(path, errno));
  }
  // The name may lead elsewhere by now; what counts is the device actually opened.
  if (fstat(fd.Get(), &info) != 0 || !S_ISCHR(info.st_mode)) NoDevice(path + ": not a character device");
  CheckIrq(tree, path, info.st_rdev, irq);
  return std::make_unique<TtyLine>(std::move(fd), handshake);
}

}  // namespace nd
