// Answers typed at a terminal, edited with Backspace and Esc and echoed in the current colour.
#pragma once

#include "setup/InputBytes.h"
#include "setup/KeyReader.h"
#include "setup/LineInput.h"
#include "setup/RawTerminal.h"

namespace nd::setup {

class TerminalLineInput : public LineInput {
 public:
  TerminalLineInput(int fd, const EndingSignals& signals, SetupScreen& screen);

  std::string ReadLine() override;

 private:
  RawTerminal raw_;
  InputBytes bytes_;
  KeyReader keys_;
  SetupScreen& screen_;
};

}  // namespace nd::setup
