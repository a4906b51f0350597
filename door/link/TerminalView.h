// The sysop's terminal: draws the console model with ncursesw and reads the keyboard as PC keys.
//
// Drawing never waits for the terminal. ncurses writes each frame into a pipe of the view's own, large
// enough for any frame, and the view hands the frame to the terminal through a descriptor of its own
// opened non-blocking (the file status flags of standard output are shared with the host and are never
// touched). While a frame is still on its way, later frames are dropped; the next one drawn shows the
// console as it is then. The terminal's modes are set and given back here too, since ncurses only
// sees the pipe.
#pragma once

#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "shared/UniqueFd.h"
#include "door/link/Keyboard.h"

struct screen;

namespace nd {

class TerminalView final : public View, public Keyboard {
  struct Token {};  // only OpenIfTerminal constructs a view

 public:
  explicit TerminalView(Token) {}
  // Takes over the terminal on standard input and output; null when either is not a terminal, when
  // TERM names no terminal the system knows, or when the terminal cannot be set up.
  static std::unique_ptr<TerminalView> OpenIfTerminal();
  ~TerminalView() override;  // gives the terminal back exactly as it was
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  void Render(const Console& console) override;
  int PendingOutputFd() const override { return sent_ < frame_.size() ? terminal_.Get() : -1; }
  void PushOutput() override;
  bool HungUp() const override { return hungUp_; }

  int Fd() const override { return 0; }
  std::vector<KeyPress> TakeKeys() override;

 private:
  bool Start();
  void SetUpColors();
  void FollowTerminalSize();
  void TakeFrame();
  short PairFor(std::uint8_t attribute, bool& bold) const;

  UniqueFd terminal_;  // standard output's terminal, opened anew without blocking
  UniqueFd frameRead_;
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> frameWrite_;  // what ncurses writes frames into
  screen* screen_ = nullptr;
  termios found_{};
  bool modesSet_ = false;
  std::string frame_;  // bytes of the last frame drawn
  std::size_t sent_ = 0;
  bool hungUp_ = false;
  std::uint64_t drawnGeneration_ = 0;
  bool mustRedraw_ = true;
  int colorMode_ = 0;  // 0 none, 8 eight colours with bold for bright, 16 full palette
  int cursorState_ = -1;
};

}  // namespace nd
