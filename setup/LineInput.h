// Where the answers come from: typed at a terminal, or plain lines when standard input is not one.
#pragma once

#include <memory>
#include <string>

namespace nd::setup {

class EndingSignals;
class SetupScreen;

class LineInput {
 public:
  virtual ~LineInput() = default;
  // One answer, ended by Enter or a line end; the screen's cursor is then at the start of the next
  // line. Throws InputEnded when input ends first and Interrupted when an ending signal arrives.
  virtual std::string ReadLine() = 0;
};

// Typed answers when fd is a terminal, plain lines otherwise.
std::unique_ptr<LineInput> OpenLineInput(int fd, const EndingSignals& signals, SetupScreen& screen);

}  // namespace nd::setup
