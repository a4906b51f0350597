#include "door/link/Signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace nd {

namespace {
std::atomic<bool> g_stop{false};
int g_pipe[2] = {-1, -1};
constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStopSignal(int) {
  // The interrupted code may be about to look at errno: the wake-up write must not change it.
  const int savedErrno = errno;
  g_stop.store(true);
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] auto ignored = write(g_pipe[1], &byte, 1);
  }
  errno = savedErrno;
}
}  // namespace

StopSignals::StopSignals() {
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kSignals) sigaction(signalNumber, &action, nullptr);
  // A caller's line that goes away must not kill the door with SIGPIPE; it is a carrier loss.
  signal(SIGPIPE, SIG_IGN);
}

StopSignals::~StopSignals() {
  // The session is over and the process only has its exit left: a further stop signal (a BBS or a
  // terminal often sends several) must not turn a clean ending into a death by signal.
  for (int signalNumber : kSignals) signal(signalNumber, SIG_IGN);
  for (int& fd : g_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool StopRequested() { return g_stop.load(std::memory_order_relaxed); }
int StopSignalFd() { return g_pipe[0]; }

}  // namespace nd
