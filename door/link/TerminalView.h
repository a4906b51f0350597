// The sysop's terminal: draws the console model with ncursesw and reads the keyboard as PC keys.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "door/link/Keyboard.h"

namespace nd {

class TerminalView final : public View, public Keyboard {
  struct Token {};  // only OpenIfTerminal constructs a view

 public:
  explicit TerminalView(Token);
  // Takes over the terminal on standard input and output; null when either is not a terminal.
  static std::unique_ptr<TerminalView> OpenIfTerminal();
  ~TerminalView() override;  // gives the terminal back exactly as it was
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  void Render(const Console& console) override;
  bool HungUp() const override { return false; }
  int Fd() const override { return 0; }
  std::vector<KeyPress> TakeKeys() override;

 private:
  short PairFor(std::uint8_t attribute, bool& bold) const;

  std::uint64_t drawnGeneration_ = 0;
  bool mustRedraw_ = true;
  int colorMode_ = 0;  // 0 none, 8 eight colours with bold for bright, 16 full palette
  int cursorState_ = -1;
};

}  // namespace nd
