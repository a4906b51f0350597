// A real pseudo-terminal pair for tests: the master side plays the caller's modem, the slave is the
// device the door opens.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/UniqueFd.h"

namespace nd::test {

// Its slave starts in the system's default (cooked) modes.
class PtyPair {
 public:
  PtyPair() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    std::array<char, 128> name{};
    if (!master_.Valid() || grantpt(master_.Get()) != 0 || unlockpt(master_.Get()) != 0 ||
        ptsname_r(master_.Get(), name.data(), name.size()) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slavePath_ = name.data();
  }

  const std::string& SlavePath() const { return slavePath_; }
  // The kernel's "major:minor" for the slave, as /sys/class/tty/*/dev holds it.
  std::string SlaveNumber() const {
    struct stat info {};
    if (stat(slavePath_.c_str(), &info) != 0) throw std::runtime_error("no slave");
    return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
  }

  UniqueFd OpenSlave() const {
    UniqueFd fd(open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) throw std::runtime_error("cannot open the slave");
    return fd;
  }
  termios SlaveModes() const {
    termios modes{};
    tcgetattr(OpenSlave().Get(), &modes);
    return modes;
  }
  void SetSlaveModes(const termios& modes) const { tcsetattr(OpenSlave().Get(), TCSANOW, &modes); }

  void Send(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t put = write(master_.Get(), bytes.data(), bytes.size());
      if (put <= 0) throw std::runtime_error("cannot write to the master");
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }
  // What the caller receives until wanted bytes have come or nothing more comes within quiet.
  std::string Receive(std::size_t wanted, std::chrono::milliseconds quiet = std::chrono::milliseconds(2000)) const {
    std::string got;
    std::array<char, 65536> buffer{};
    while (got.size() < wanted) {
      pollfd ready{master_.Get(), POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(quiet.count())) <= 0) break;
      const ssize_t n = read(master_.Get(), buffer.data(), buffer.size());
      if (n <= 0) break;
      got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return got;
  }
  // The caller's modem drops the call.
  void HangUp() { master_.Reset(); }

 private:
  UniqueFd master_;
  std::string slavePath_;
};

}  // namespace nd::test
