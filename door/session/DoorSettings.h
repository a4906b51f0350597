// The door's own section, [door], of the settings file newsdawn.ini in its folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nd {

// The caller's character set: code page 437 as the screens are built, UTF-8, asked of the terminal
// (Auto), or asked of the terminal and, when it does not answer, of the caller (Ask).
enum class CallerCharset { Cp437, Utf8, Auto, Ask };

struct DoorSettings {
  // Double 0xFF on output to a socket line, where the host hands over the raw telnet stream.
  bool telnet = true;
  CallerCharset charset = CallerCharset::Cp437;
};

// Reads [door] from the folder's settings file. A missing file gives the defaults. Every unknown key or
// bad value of that section, and every unreadable line of the file, is added to complaints once, as
// "file:line: what is wrong", in the file's order, and the default is kept: a settings mistake never
// stops a caller's session.
DoorSettings ReadDoorSettings(const std::filesystem::path& folder, std::vector<std::string>& complaints);

}  // namespace nd
