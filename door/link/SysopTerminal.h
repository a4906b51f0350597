// The sysop's terminal, chosen once at start-up: once the caller's line is open it is known whether
// the door's own terminal is that very line (a BBS running the door behind one pseudo-terminal), and
// then nothing is drawn over the caller's session. A terminal that cannot be drawn on (no TERM, a
// TERM without a terminfo entry) or that hangs up leaves the door without a display, never without
// its caller.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "door/link/Keyboard.h"
#include "door/link/TerminalView.h"

namespace nd {

class SysopTerminal final : public View, public Keyboard {
 public:
  // Takes over standard input and output when both are a terminal other than the caller's line
  // (callerFd, -1 when there is none).
  void Open(int callerFd);
  bool Shown() const { return view_ != nullptr; }
  // Called once it is certain that nothing will be drawn any more: Open() found no terminal to draw
  // on, or the terminal went away.
  void WhenUnseen(std::function<void()> unseen) { unseen_ = std::move(unseen); }

  void Render(const Console& console) override;
  int PendingOutputFd() const override { return view_ ? view_->PendingOutputFd() : -1; }
  void PushOutput() override;
  bool HungUp() const override { return hungUp_; }

  int Fd() const override { return view_ ? view_->Fd() : -1; }
  std::vector<KeyPress> TakeKeys() override;
  void HangUp() override;

 private:
  void Unseen();

  std::unique_ptr<TerminalView> view_;
  bool hungUp_ = false;
  std::function<void()> unseen_;
};

// Whether the descriptor is the same terminal device as standard input or output.
bool IsConsoleTerminal(int fd);

}  // namespace nd
