#include "door/session/DropFile.h"

#include "door/session/TextFile.h"

namespace nd {

// Placeholder until the five families land: opens the file so a missing one is trapped.
void ReadDropFile(Session& s) { OpenTextFile(s.DropFilePath); }

}  // namespace nd
