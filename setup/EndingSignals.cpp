#include "setup/EndingSignals.h"

#include <csignal>

namespace nd::setup {

namespace {

volatile std::sig_atomic_t signalArrived = 0;

extern "C" void NoteSignal(int) { signalArrived = 1; }

}  // namespace

EndingSignals::EndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal : kSignals) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &previousMask_);
  waitMask_ = previousMask_;
  for (int signal : kSignals) sigdelset(&waitMask_, signal);

  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait must return when a signal arrives
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], nullptr, &previousActions_[i]);
    if (previousActions_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
  }
}

EndingSignals::~EndingSignals() {
  // The mask goes first, while the handlers are still ours: a signal that came in during the
  // unwinding is then only noted, instead of killing the process with a non-zero status.
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previousActions_[i], nullptr);
}

bool EndingSignals::Arrived() const { return signalArrived != 0; }

}  // namespace nd::setup
