// Answers read as plain lines, for input that is not a terminal (a script, a file, a pipe).
//
// A line ends at LF. Control characters, the CR of a CR LF line end among them, are dropped, and
// an answer keeps at most 126 characters, as an answer typed at the keyboard would. A last line
// without a line end is not an answer, as a typed one is not until Enter is pressed.
#pragma once

#include "setup/InputBytes.h"
#include "setup/LineInput.h"

namespace nd::setup {

class PlainLineInput : public LineInput {
 public:
  PlainLineInput(int fd, const EndingSignals& signals, SetupScreen& screen);

  std::string ReadLine() override;

 private:
  InputBytes bytes_;
  SetupScreen& screen_;
};

}  // namespace nd::setup
