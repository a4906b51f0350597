#include "door/base/ErrorNumbers.h"

#include <cerrno>

#include "door/base/Failure.h"

namespace nd {

int FailureNumberOf(int errnoValue) {
  switch (errnoValue) {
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

void FailWithErrno(int errnoValue) { throw DoorFailure{FailureNumberOf(errnoValue)}; }

}  // namespace nd
