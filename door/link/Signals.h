// SIGINT, SIGTERM and SIGHUP turned into a flag and a readable descriptor, so that the door
// ends its session through the normal exit path at the next poll point or wait.
#pragma once

namespace nd {

class StopSignals {
 public:
  StopSignals();  // installs the handlers; one instance per process
  ~StopSignals();  // ignores the stop signals from then on: what follows is the process's exit
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// True once a stop signal has arrived (false when no StopSignals exists).
bool StopRequested();
// Readable once a stop signal has arrived; -1 when no StopSignals exists.
int StopSignalFd();

}  // namespace nd
