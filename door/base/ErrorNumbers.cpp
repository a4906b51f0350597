/*
 * Turns an errno value into a DoorFailure: a switch picks the number, and strerror supplies the
 * words after the subject. FailWithErrno goes through that switch, while FailOnDevice bypasses it
 * and throws 57 whatever the errno.
 */
#include "door/base/ErrorNumbers.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "door/base/Failure.h"

namespace nd {

int FailureNumberOf(int errnoValue) {
  switch (errnoValue) {
    // ENOENT alone can't say which part of a path is absent; ResolveDosPath throws 76 itself for a
    // missing folder, before any open.
    case ENOENT:
      return failure::FileNotFound;
    case ENOTDIR:
    case ELOOP:
      return failure::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return failure::PermissionDenied;
    case ENAMETOOLONG:
    case EILSEQ:
      return failure::BadFileName;
    case EMFILE:
    case ENFILE:
      return failure::TooManyFiles;
    case EIO:
      return failure::DeviceIo;
    case EISDIR:
      return failure::PathFileAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return failure::DiskFull;
    case ENXIO:
    case ENODEV:
      return failure::DeviceUnavailable;
    case ENOMEDIUM:
      return failure::DiskNotReady;
    case ENOMEM:
      return failure::OutOfMemory;
    default:
      // Anything else the door cannot tell apart is an access failure on the path or file.
      return failure::PathFileAccess;
  }
}

std::string ErrnoDetail(std::string_view subject, int errnoValue) {
  std::string detail(subject);
  detail += ": ";
  detail += std::strerror(errnoValue);
  return detail;
}

std::string DescriptorName(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::array<char, 4096> name{};
  const ssize_t length = readlink(link.c_str(), name.data(), name.size());
  // readlink adds no terminator and cuts a long name silently, so a result filling all 4096 bytes
  // may be incomplete; that or an error gives "descriptor 5" for fd 5.
  if (length <= 0 || static_cast<std::size_t>(length) >= name.size()) return "descriptor " + std::to_string(fd);
  return std::string(name.data(), static_cast<std::size_t>(length));
}

void FailWithErrno(int errnoValue, std::string_view subject) {
  throw DoorFailure{FailureNumberOf(errnoValue), ErrnoDetail(subject, errnoValue)};
}

void FailOnDevice(int errnoValue, std::string_view doing, int fd) {
  // DescriptorName's readlink may overwrite errno, but errnoValue is a copy, so the reason stays
  // the device's own.
  throw DoorFailure{failure::DeviceIo, ErrnoDetail(std::string(doing) + " " + DescriptorName(fd), errnoValue)};
}

}  // namespace nd
