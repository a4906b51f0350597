// How a session stops: a failure for the error trap, or the one "session ended" signal.
#pragma once

#include <cstdint>
#include <string>

namespace nd {

// Failure numbers the error trap knows; anything else keeps its own number of the same scheme.
namespace failure {
// Not a failure: a line of the settings file the door cannot use. It is logged with this number and
// the session goes on with the default.
inline constexpr int SettingsLine = 2;
inline constexpr int OutOfMemory = 7;
// A drop-file field the door uses holds what cannot be right: minutes that are no number, a graphics
// field none of its family's values.
inline constexpr int DropFileField = 13;
inline constexpr int FileNotFound = 53;
inline constexpr int DeviceIo = 57;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEnd = 62;
inline constexpr int BadFileName = 64;
inline constexpr int TooManyFiles = 67;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;
inline constexpr int DiskNotReady = 71;
inline constexpr int DiskMedia = 72;
inline constexpr int PathFileAccess = 75;
inline constexpr int PathNotFound = 76;
}  // namespace failure

// Thrown wherever the door meets a failure; the trap armed at start-up catches it and never resumes.
// The detail is for the sysop's error log: what was being opened or done, the path or descriptor, and
// why, as in "/srv/bbs/node9/door32.sys: No such file or directory".
struct DoorFailure {
  int number;
  std::string detail = {};
};

// Thrown by ExitDoor once the session is over; only the session runner catches it.
struct SessionEnded {};

}  // namespace nd
