// The drop-file reader: the caller's name, minutes, port and colour choice from the BBS's drop file.
#pragma once

#include "door/session/Session.h"

namespace nd {

// Reads DropFilePath as the family BBSType names; sets DropName, TimeLeft, ComPort, SpeedLabel,
// GraphicsMode, and LocalMode for a local call.
void ReadDropFile(Session& s);

}  // namespace nd
