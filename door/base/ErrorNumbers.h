// The one place where the system's failures (errno) become the door's failure numbers.
#pragma once

namespace nd {

int FailureNumberOf(int errnoValue);

// Throws DoorFailure for errno.
[[noreturn]] void FailWithErrno(int errnoValue);

}  // namespace nd
