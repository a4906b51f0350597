/*
 * Fills a session's board name, drop-file path and board type, either from two small text files or
 * from a drop file's own name. Functions returning values leave the session alone; those taking a
 * Session store the results. TakeDropFileArgument stores the family it is handed unchecked.
 */
#include "door/session/BoardFiles.h"

#include <utility>

#include "door/base/TextFile.h"
#include "shared/AsciiCase.h"
#include "shared/SetupFiles.h"

namespace nd {

ConfigLines ReadConfigLines(const std::string& path) {
  TextReader file = OpenTextFile(path);
  ConfigLines lines;
  lines.bbsName = file.ReadLine();
  lines.dropFilePath = file.ReadLine();
  return lines;
}

std::optional<std::string> ReadBoardTypeLine() {
  auto file = OpenTextFileIfPresent(setupfiles::kBoardLookupName);
  if (!file) return std::nullopt;
  return UpperCased(file->ReadLine());
}

void ReadConfigFile(Session& s, const std::string& path) {
  // Both lines are read before either field is assigned, so a read that throws leaves the session
  // as it was.
  ConfigLines lines = ReadConfigLines(path);
  s.BBSName = std::move(lines.bbsName);
  s.DropFilePath = std::move(lines.dropFilePath);
}

// The default covers a missing file only; a blank first line is kept as an empty type.
void ReadBoardType(Session& s) { s.BBSType = ReadBoardTypeLine().value_or(std::string(setupfiles::kWildcatDefault)); }

std::optional<std::string> DropFileFamilyOf(std::string_view argument) {
  const auto slash = argument.find_last_of("/\\");
  const std::string name = UpperCased(slash == std::string_view::npos ? argument : argument.substr(slash + 1));
  if (name == "DOOR32.SYS") return std::string(setupfiles::kDoor32);
  if (name == "DOOR.SYS") return std::string(setupfiles::kGap);
  if (name == "SFDOORS.DAT") return std::string(setupfiles::kSpitfire);
  if (name == "CALLINFO.BBS") return std::string(setupfiles::kWildcatDefault);
  if (name == "PCBOARD.SYS") return std::string(setupfiles::kPcBoard);
  const auto isNode = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
  // The length test comes first and keeps name[7] in range: 7 letters, one node character, 4 for
  // ".DEF", as in DORINFO1.DEF.
  if (name.size() == 12 && name.starts_with("DORINFO") && isNode(name[7]) && name.ends_with(".DEF")) {
    return std::string(setupfiles::kQuickBbs);
  }
  return std::nullopt;
}

void TakeDropFileArgument(Session& s, const std::string& argument, std::string family) {
  s.BBSType = std::move(family);
  s.DropFilePath = argument;
  s.BBSName = "the BBS";
  auto file = OpenTextFileIfPresent(setupfiles::kConfigFileName);
  // A blank first line still replaces the default.
  if (file && !file->AtEnd()) s.BBSName = file->ReadLine();
}

}  // namespace nd
