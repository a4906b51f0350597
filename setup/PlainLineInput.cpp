#include "setup/PlainLineInput.h"

#include "setup/AnswerLine.h"
#include "setup/SetupScreen.h"

namespace nd::setup {

PlainLineInput::PlainLineInput(int fd, const EndingSignals& signals, SetupScreen& screen)
    : bytes_(fd, signals), screen_(screen) {}

std::string PlainLineInput::ReadLine() {
  AnswerLine answer;
  for (;;) {
    const char byte = bytes_.Next();
    const auto value = static_cast<unsigned char>(byte);
    if (byte == '\n') break;
    if (value >= 32 && value != 127) answer.Add(byte);
  }
  // The answer is not echoed, since nobody typed it, but the line end keeps the screen's rows
  // where they would be after a typed answer.
  screen_.EndLine();
  return answer.Text();
}

}  // namespace nd::setup
