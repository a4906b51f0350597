// The one place where the system's failures (errno) become the door's failure numbers and the words
// the error log gives them.
#pragma once

#include <string>
#include <string_view>

namespace nd {

int FailureNumberOf(int errnoValue);

// "subject: reason", the reason being the system's own text for errnoValue.
std::string ErrnoDetail(std::string_view subject, int errnoValue);

// What a descriptor is open on, as the system names it: "/dev/ttyUSB0", "socket:[81234]", "pipe:[5678]".
std::string DescriptorName(int fd);

// Throws DoorFailure for errno, its detail saying what it happened to.
[[noreturn]] void FailWithErrno(int errnoValue, std::string_view subject);

// Throws DoorFailure 57 for a device that failed while the door was doing something with it, as in
// "writing to /dev/ttyUSB0: Input/output error".
[[noreturn]] void FailOnDevice(int errnoValue, std::string_view doing, int fd);

}  // namespace nd
