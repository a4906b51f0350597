// The two set-up files the setup program writes and the door reads at start.
//
// Configuration file: two lines, each ending in CR LF: the BBS's name, then the drop file's path,
// both exactly as the sysop typed them. Lines after the second are never read.
// Board-type file: one line ending in CR LF naming the BBS family; no file means Wildcat before 3.0.
// File names match without regard to letter case, so "board.txt" is the door's "BOARD.TXT".
#pragma once

#include <string>
#include <string_view>

namespace nd::setupfiles {

inline constexpr std::string_view kConfigFileName = "NEWSDAWN.cfg";  // as the setup program writes it
inline constexpr std::string_view kBoardFileName = "board.txt";      // as the setup program writes it
inline constexpr std::string_view kBoardLookupName = "BOARD.TXT";    // as the door looks for it
inline constexpr std::string_view kLineEnd = "\r\n";

// Board-type values; the door takes "WILDCAT" when there is no board-type file.
inline constexpr std::string_view kSpitfire = "SPITFIRE";
inline constexpr std::string_view kGap = "GAP";
inline constexpr std::string_view kPcBoard = "PCB";
inline constexpr std::string_view kQuickBbs = "QBBS";
inline constexpr std::string_view kDoor32 = "DOOR32";  // DOOR32.SYS, written by today's hosts
inline constexpr std::string_view kWildcatDefault = "WILDCAT";

inline std::string ConfigFileText(std::string_view bbsName, std::string_view dropFilePath) {
  std::string text;
  text.append(bbsName).append(kLineEnd).append(dropFilePath).append(kLineEnd);
  return text;
}

inline std::string BoardFileText(std::string_view boardType) {
  std::string text;
  text.append(boardType).append(kLineEnd);
  return text;
}

}  // namespace nd::setupfiles
