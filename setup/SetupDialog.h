// The setup program's questions: the family screen, repeated until the answer is one of the five
// choices, then the configuration screen; the files are written once all three answers are in.
#pragma once

namespace nd::setup {

class LineInput;
class SetupScreen;

// Writes the files into the current folder. Throws what the input and the writer throw.
void RunSetup(SetupScreen& screen, LineInput& input);

}  // namespace nd::setup
