/*
 * Turns each decoded key into an edit of the answer and mirrors it on the screen, until Enter
 * returns the text.
 */
#include "setup/TerminalLineInput.h"

#include "setup/AnswerLine.h"
#include "setup/SetupScreen.h"

namespace nd::setup {

// Members are built in declaration order, so bytes_ exists before keys_ refers to it, and raw_
// restores the terminal last.
TerminalLineInput::TerminalLineInput(int fd, const EndingSignals& signals, SetupScreen& screen)
    : raw_(fd), bytes_(fd, signals), keys_(bytes_), screen_(screen) {}

std::string TerminalLineInput::ReadLine() {
  AnswerLine answer;
  for (;;) {
    const Key key = keys_.Next();
    switch (key.kind) {
      case Key::Kind::Character:
        // A refused byte is not echoed, so one Backspace still erases one character in both.
        if (answer.Add(key.byte)) screen_.Write({&key.byte, 1});
        break;
      case Key::Kind::Backspace:
        if (answer.RemoveLast()) screen_.EraseCharacter();
        break;
      case Key::Kind::Escape:
        while (answer.RemoveLast()) screen_.EraseCharacter();
        break;
      case Key::Kind::Enter:
        screen_.EndLine();
        return answer.Text();
      case Key::Kind::Ignored:
        break;
    }
  }
}

}  // namespace nd::setup
