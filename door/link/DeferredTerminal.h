// The sysop's terminal, taken over only when the console is first drawn. By then the caller's line is
// open, so a door whose terminal is that very line (a BBS running it behind one pseudo-terminal) runs
// without a display instead of drawing the console over the caller's session.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "door/link/Keyboard.h"
#include "door/link/TerminalView.h"

namespace nd {

class DeferredTerminal final : public View, public Keyboard {
 public:
  // lineFd gives the caller's line descriptor, or -1 when there is none.
  explicit DeferredTerminal(std::function<int()> lineFd) : lineFd_(std::move(lineFd)) {}

  void Render(const Console& console) override;
  int Fd() const override { return view_ ? view_->Fd() : -1; }
  std::vector<KeyPress> TakeKeys() override;
  bool Shown() const { return view_ != nullptr; }

 private:
  std::function<int()> lineFd_;
  std::unique_ptr<TerminalView> view_;
  bool decided_ = false;
};

// Whether the descriptor is the same terminal device as standard input or output.
bool IsConsoleTerminal(int fd);

}  // namespace nd
