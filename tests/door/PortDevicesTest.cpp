// Port values to devices, with real pseudo-terminals standing in for the serial ports: COMn entries
// in the door's directory, the ttyS fallback and UART bases looked up in a device tree laid out like
// the system's /dev and /sys/class/tty.
#include "door/link/PortDevices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "shared/UniqueFd.h"
#include "fixtures/bbs/ScratchFolder.h"
#include "fixtures/bbs/ThrownNumber.h"
#include "support/PtyPair.h"

namespace nd {
namespace {

namespace fs = std::filesystem;

// The caller's end of a pseudo-terminal; the slave is the device under test.
using CallerEnd = test::PtyPair;

// The door's directory as the current directory, holding a device tree in "tree/".
class PortDevices : public ::testing::Test {
 protected:
  PortDevices() {
    fs::create_directories(folder_.Path() / "tree/dev");
    fs::create_directories(folder_.Path() / "tree/sys");
    tree_.devices = (folder_.Path() / "tree/dev").string();
    tree_.ttyClass = (folder_.Path() / "tree/sys").string();
  }

  void Link(const std::string& name, const std::string& target) const {
    fs::create_symlink(target, folder_.Path() / name);
  }
  void Device(const std::string& name, const std::string& target) const {
    fs::create_symlink(target, fs::path(tree_.devices) / name);
  }
  // A kernel description: /sys/class/tty/<name>/<attribute>.
  void Describe(const std::string& name, const std::string& attribute, const std::string& value) const {
    const fs::path entry = fs::path(tree_.ttyClass) / name;
    fs::create_directories(entry);
    std::ofstream(entry / attribute, std::ios::trunc) << value << "\n";
  }

  // Whether the line opened is the one the caller's end belongs to.
  static bool Reaches(Line& line, const CallerEnd& caller) {
    if (line.WriteSome("hello") != 5) return false;
    return caller.Receive(5) == "hello";
  }

  int Refusal(int port, int irq = 0) const {
    return test::ThrownNumber([&] { OpenPortDeviceIn(tree_, port, irq, 3); });
  }
  // What the error log is told about a refusal.
  std::string RefusalDetail(int port, int irq = 0) const {
    try {
      OpenPortDeviceIn(tree_, port, irq, 3);
    } catch (const DoorFailure& failure) {
      return failure.detail;
    }
    return "opened";
  }

  test::ScratchFolder folder_;
  DeviceTree tree_;
};

TEST_F(PortDevices, ComEntryInTheDoorsDirectoryIsUsedWhateverItsCase) {
  struct Case {
    const char* entry;
    int port;
  };
  for (const Case c : {Case{"COM1", 1}, Case{"com1", 1}, Case{"Com2", 0x2F8}, Case{"cOm3", 0x3E8},
                       Case{"COM3", 3}, Case{"com4", 0x2E8}, Case{"COM4", 4}, Case{"COM1", 0x3F8}}) {
    SCOPED_TRACE(std::string(c.entry) + " for port " + std::to_string(c.port));
    CallerEnd caller;
    Link(c.entry, caller.SlavePath());
    Device("ttyS0", "/dev/null");  // the standard devices must not be taken instead
    Device("ttyS1", "/dev/null");
    Device("ttyS2", "/dev/null");
    Device("ttyS3", "/dev/null");
    auto line = OpenPortDeviceIn(tree_, c.port, 0, 3);
    EXPECT_TRUE(Reaches(*line, caller));
    line.reset();
    fs::remove(folder_.Path() / c.entry);
    for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS3"}) fs::remove(fs::path(tree_.devices) / name);
  }
}

TEST_F(PortDevices, WithoutAComEntryThePortIsTheStandardDevice) {
  for (const int port : {1, 2, 3, 4, 0x3F8, 0x2F8, 0x3E8, 0x2E8}) {
    SCOPED_TRACE(port);
    const int com = port <= 4 ? port : port == 0x3F8 ? 1 : port == 0x2F8 ? 2 : port == 0x3E8 ? 3 : 4;
    CallerEnd caller;
    const std::string device = "ttyS" + std::to_string(com - 1);
    Device(device, caller.SlavePath());
    auto line = OpenPortDeviceIn(tree_, port, 0, 3);
    EXPECT_TRUE(Reaches(*line, caller));
    line.reset();
    fs::remove(fs::path(tree_.devices) / device);
  }
}

TEST_F(PortDevices, MissingDevicesAndNonTerminalsAreRefused) {
  CallerEnd caller;
  Device("ttyS0", caller.SlavePath());  // present, yet a COM1 entry that leads nowhere wins
  folder_.Write("regular", "not a device");
  ASSERT_EQ(mkfifo((folder_.Path() / "fifo").c_str(), 0600), 0);
  fs::create_directory(folder_.Path() / "folder");
  for (const char* target : {"missing", "regular", "fifo", "folder", "/dev/null"}) {
    SCOPED_TRACE(target);
    Link("COM1", target);
    EXPECT_EQ(Refusal(1), 57);
    fs::remove(folder_.Path() / "COM1");
  }
  folder_.Write("COM1", "a plain file named like the port");
  EXPECT_EQ(Refusal(1), 57);

  EXPECT_EQ(Refusal(2), 57) << "no COM2 entry and no ttyS1";
  Device("ttyS1", "/dev/null");
  EXPECT_EQ(Refusal(2), 57) << "ttyS1 that is not a terminal";
}

TEST_F(PortDevices, UartBaseOpensTheTtySDeviceAtThatPortAndNothingElse) {
  CallerEnd uart;
  Describe("ttyS0", "port", "0x3F8");
  Describe("ttyS5", "port", "0x0");
  Describe("ttyS7", "port", "0x1234");
  Device("ttyS7", uart.SlavePath());
  auto line = OpenPortDeviceIn(tree_, 0x1234, 0, 3);
  EXPECT_TRUE(Reaches(*line, uart));
  line.reset();

  CallerEnd other;
  Describe("ttyAMA0", "port", "0x1240");  // another kind of terminal at that port is not a ttyS device
  Device("ttyAMA0", other.SlavePath());
  Describe("ttyS8", "port", "0x1250");    // described, but no such device
  for (const int port : {0x1240, 0x1250, 0x1238, 5, 0, -8, 0x7FFF}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(Refusal(port), 57);
  }
}

TEST_F(PortDevices, UartBaseWithNoSuchPortOnThisSystemIsRefused) {
  EXPECT_EQ(test::ThrownNumber([] { OpenPortDevice(0x1234, 5, 3); }), 57);
}

TEST_F(PortDevices, IrqMustAgreeWithTheKernelWhereItGivesOne) {
  CallerEnd caller;
  Describe("ttyS7", "port", "0x1234");
  Describe("ttyS7", "dev", caller.SlaveNumber());
  Device("ttyS7", caller.SlavePath());
  Link("COM1", caller.SlavePath());

  Describe("ttyS7", "irq", "5");
  EXPECT_NO_THROW(OpenPortDeviceIn(tree_, 0x1234, 5, 3));
  EXPECT_NO_THROW(OpenPortDeviceIn(tree_, 0x1234, 0, 3)) << "0 leaves the line to the kernel";
  EXPECT_EQ(Refusal(0x1234, 7), 57);
  EXPECT_EQ(Refusal(1, 4), 57) << "the check follows the device, however it was named";

  Describe("ttyS7", "irq", "0");  // a polled port has no line to compare with
  EXPECT_NO_THROW(OpenPortDeviceIn(tree_, 0x1234, 7, 3));
  fs::remove(fs::path(tree_.ttyClass) / "ttyS7/irq");
  EXPECT_NO_THROW(OpenPortDeviceIn(tree_, 0x1234, 7, 3));
}

// The sysop reads in the error log which device was wrong and how.
TEST_F(PortDevices, EachRefusalNamesTheDeviceAndWhatWasWrong) {
  CallerEnd caller;
  folder_.Write("regular", "not a device");
  Link("COM1", "missing");
  EXPECT_EQ(RefusalDetail(1), "COM1: No such file or directory");
  fs::remove(folder_.Path() / "COM1");
  Link("COM1", "regular");
  EXPECT_EQ(RefusalDetail(1), "COM1: not a character device");
  fs::remove(folder_.Path() / "COM1");
  Link("COM1", "/dev/null");
  EXPECT_EQ(RefusalDetail(1), "reading the terminal modes of /dev/null: Inappropriate ioctl for device");

  EXPECT_EQ(RefusalDetail(0x1250), "port 1250h: no ttyS device at that I/O address in " + tree_.ttyClass);
  Describe("ttyS7", "port", "0x1234");
  Describe("ttyS7", "dev", caller.SlaveNumber());
  Describe("ttyS7", "irq", "5");
  Device("ttyS7", caller.SlavePath());
  EXPECT_EQ(RefusalDetail(0x1234, 7), tree_.devices + "/ttyS7: IRQ 7 was given, the kernel has the device on IRQ 5");
}

// A BBS that runs the door behind a pseudo-terminal links COM1 to its standard input; when the
// caller hung up before the door opened it, the carrier is lost rather than the device failing.
TEST_F(PortDevices, PseudoTerminalAlreadyHungUpIsALineWithoutCarrier) {
  CallerEnd caller;
  UniqueFd heldSlave(open(caller.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(heldSlave.Valid());
  caller.HangUp();
  Link("COM1", "/proc/self/fd/" + std::to_string(heldSlave.Get()));

  auto line = OpenPortDeviceIn(tree_, 1, 0, 3);
  EXPECT_TRUE(line->CarrierLost());
  std::array<std::uint8_t, 16> buffer{};
  EXPECT_EQ(line->ReadSome(buffer), 0u);
  EXPECT_EQ(line->WriteSome("nobody hears this"), 17u) << "taken and dropped, never waited for";
}

}  // namespace
}  // namespace nd
