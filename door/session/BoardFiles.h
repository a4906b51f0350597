// The configuration file (BBS name, drop-file path) and the board-type file, read once at start.
#pragma once

#include <string>

#include "door/session/Session.h"

namespace nd {

// Lines 1 and 2 of the configuration file named by the argument into BBSName and DropFilePath.
void ReadConfigFile(Session& s, const std::string& path);
// BBSType from "BOARD.TXT" in the current directory, upper-cased; "WILDCAT" without that file.
void ReadBoardType(Session& s);

}  // namespace nd
