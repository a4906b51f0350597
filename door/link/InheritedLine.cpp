#include "door/link/InheritedLine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "door/base/ErrorNumbers.h"
#include "door/base/Failure.h"
#include "shared/UniqueFd.h"
#include "door/link/HungUpLine.h"
#include "door/link/PipeLine.h"
#include "door/link/SocketLine.h"
#include "door/link/StandardDescriptors.h"
#include "door/link/TtyLine.h"

namespace nd {

namespace {

// Handshake as on a serial line: a caller's XOFF holds output.
constexpr int kBothHandshakes = 3;

bool IsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

// A standard descriptor the host closed is /dev/null by now (see StandardDescriptors.h): it is named as
// what the host left it.
std::string Behind(int fd) {
  return IsOpen(fd) && !StandardDescriptorWasClosed(fd) ? DescriptorName(fd) : "closed";
}

// What the sysop needs to see: what really stood behind every descriptor the caller could have been on.
[[noreturn]] void NoLine(int handle) {
  throw DoorFailure{failure::DeviceIo, "no caller's line (a socket, a terminal or a pipe pair): handle " +
                                           std::to_string(handle) + ": " + Behind(handle) +
                                           ", standard input: " + Behind(STDIN_FILENO) + ", standard output: " +
                                           Behind(STDOUT_FILENO)};
}

// A terminal, or a character device that answers EIO as a pseudo-terminal does once its other side
// has hung up.
bool IsTerminal(int fd) {
  if (isatty(fd) == 1) return true;
  struct stat info {};
  return errno == EIO && fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
}

UniqueFd Duplicate(int fd) {
  UniqueFd copy(fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!copy.Valid()) FailOnDevice(errno, "taking over", fd);
  return copy;
}

// The terminal behind fd, opened again under its own name with the door's own file flags.
InheritedLine TerminalLine(int fd) {
  char name[256];
  if (ttyname_r(fd, name, sizeof name) != 0) {
    // No name (a terminal of another namespace): the process's own view of the descriptor still is.
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    proc.copy(name, proc.size());
    name[proc.size()] = '\0';
  }
  UniqueFd own(open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!own.Valid()) {
    // A pseudo-terminal whose other side has already gone answers EIO.
    if (errno == EIO) return {std::make_unique<HungUpLine>(), LineKind::Terminal};
    throw DoorFailure{failure::DeviceIo, ErrnoDetail(name, errno)};
  }
  return {std::make_unique<TtyLine>(std::move(own), kBothHandshakes), LineKind::Terminal};
}

}  // namespace

InheritedLine OpenInheritedLine(int handle) {
  if (IsOpen(handle)) {
    if (IsStreamSocket(handle)) return {std::make_unique<SocketLine>(UniqueFd(handle)), LineKind::Socket};
    if (IsTerminal(handle)) return TerminalLine(handle);
  }
  if (IsOpen(STDIN_FILENO) && IsTerminal(STDIN_FILENO)) return TerminalLine(STDIN_FILENO);
  if (IsOpen(STDIN_FILENO) && IsStreamSocket(STDIN_FILENO)) {
    return {std::make_unique<SocketLine>(Duplicate(STDIN_FILENO)), LineKind::Socket};
  }
  if (IsOpen(STDIN_FILENO) && IsOpen(STDOUT_FILENO) && IsPipe(STDIN_FILENO) && IsPipe(STDOUT_FILENO)) {
    return {std::make_unique<PipeLine>(Duplicate(STDIN_FILENO), Duplicate(STDOUT_FILENO)), LineKind::Pipes};
  }
  NoLine(handle);
}

}  // namespace nd
