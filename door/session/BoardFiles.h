// The configuration file (BBS name, drop-file path) and the board-type file, read once at start; or,
// when the argument names a drop file itself, the family from that name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "door/session/Session.h"

namespace nd {

// Lines 1 and 2 of the configuration file named by the argument into BBSName and DropFilePath.
void ReadConfigFile(Session& s, const std::string& path);
// BBSType from "BOARD.TXT" in the current directory, upper-cased; "WILDCAT" without that file.
void ReadBoardType(Session& s);

// The same readers on their own, for a look at a folder outside a session: the configuration file's
// two lines, and the board type upper-cased (nothing without "BOARD.TXT"). Failures are thrown alike.
struct ConfigLines {
  std::string bbsName;
  std::string dropFilePath;
};
ConfigLines ReadConfigLines(const std::string& path);
std::optional<std::string> ReadBoardTypeLine();

// The board type for an argument whose last component (after a slash or backslash) is a drop file's
// own name in any case: DOOR32.SYS, DOOR.SYS (GAP, Wildcat 3 and later), SFDOORS.DAT, CALLINFO.BBS,
// PCBOARD.SYS, or DORINFOn.DEF with one letter or digit for n. Nothing for any other argument.
std::optional<std::string> DropFileFamilyOf(std::string_view argument);

// For an argument naming the drop file: BBSType from the name, DropFilePath the argument itself, and
// BBSName line 1 of "NEWSDAWN.cfg" in the current directory (the door's folder, shared by every node),
// or "the BBS" when there is no such file or it has no line.
void TakeDropFileArgument(Session& s, const std::string& argument, std::string family);

}  // namespace nd
