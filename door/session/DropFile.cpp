#include "door/session/DropFile.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "door/base/ErrorNumbers.h"
#include "door/base/Failure.h"
#include "door/base/NumberText.h"
#include "door/base/TextFile.h"
#include "shared/UniqueFd.h"
#include "shared/AsciiCase.h"
#include "shared/SetupFiles.h"

namespace nd {

namespace {

constexpr int kDropLines = 60;
constexpr std::size_t kPcBoardRecordSize = 128;

// Entry n holds line n of the drop file; entry 0 is unused so that the families' line numbers read
// as the files count them. Lines the file does not reach stay empty.
struct LineTable {
  std::array<std::string, kDropLines + 1> line;
  int count = 0;     // how many lines the file has, up to kDropLines
  std::string path;  // as it was opened
  const std::string& operator[](int n) const { return line[static_cast<std::size_t>(n)]; }
};

LineTable ReadLineTable(std::string_view path) {
  LineTable table;
  TextReader file = OpenTextFile(path);
  table.path = file.Name();
  // No family uses a line past 29; whatever follows the 60th line is left unread.
  while (table.count < kDropLines && !file.AtEnd()) {
    table.line[static_cast<std::size_t>(++table.count)] = file.ReadLine();
  }
  return table;
}

std::string TrailingSpacesRemoved(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1));
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : TrailingSpacesRemoved(text.substr(first));
}

// A file that ends before the last line its family reads is input past end of file, as a line asked
// for after the end would be.
void RequireLines(const LineTable& lines, int wanted) {
  if (lines.count >= wanted) return;
  throw DoorFailure{failure::InputPastEnd, lines.path + ": ends after " + std::to_string(lines.count) +
                                               (lines.count == 1 ? " line" : " lines") + ", line " +
                                               std::to_string(wanted) + " was wanted"};
}

// A field the door uses holding what no host writes there: the call cannot go on with a made-up time
// or screen. Where names the field ("line 19 (minutes)"); a long value is cut for the log.
[[noreturn]] void FieldCannotBeRight(const std::string& path, const std::string& where, std::string_view value,
                                     std::string_view wanted) {
  constexpr std::size_t kShown = 64;
  std::string shown(value.substr(0, kShown));
  if (value.size() > kShown) shown += "...";
  throw DoorFailure{failure::DropFileField, path + ": " + where + " is \"" + shown + "\", " + std::string(wanted)};
}

void CheckMinutes(const LineTable& lines, int n) {
  if (!BeginsWithNumber(lines[n])) {
    FieldCannotBeRight(lines.path, "line " + std::to_string(n) + " (minutes)", lines[n], "not a number");
  }
}

// values: what the family writes, upper case, compared with the field trimmed of blanks and upper-cased.
bool IsOneOf(std::string_view field, std::initializer_list<std::string_view> values) {
  const std::string word = UpperCased(Trimmed(field));
  for (std::string_view value : values) {
    if (word == value) return true;
  }
  return false;
}

// Minus 2 on a 16-bit figure, stopping at -32768 instead of wrapping round.
std::int16_t MinutesLeft(std::int16_t figure) { return SaturatedInt16(std::int32_t{figure} - 2); }

void LocalCall(Session& s) {
  s.LocalMode = 1;
  s.SpeedLabel = "Local";
  s.ComPort = "0";
}

// An absent port leaves ComPort as it was.
void RemoteCall(Session& s, std::optional<std::string> port) {
  if (port) s.ComPort = std::move(*port);
  s.SpeedLabel = "Current";
}

// "COM1" to "COM4" followed by ending become "1" to "4"; any other text stays as read.
std::string PortFromName(const std::string& text, std::string_view ending) {
  for (char digit = '1'; digit <= '4'; ++digit) {
    if (text == "COM" + std::string(1, digit) + std::string(ending)) return std::string(1, digit);
  }
  return text;
}

// How one family of text drop files is read: which line holds each fact, and what it means.
struct TextFamily {
  int linesWanted;  // a shorter file fails; 0 where lines the file does not reach read as empty
  int nameLine;
  int lastNameLine;  // 0 when the whole name stands on nameLine
  int minutesLine;
  int graphicsLine;
  std::string (*graphics)(const std::string& line);
  // Whether the graphics line holds one of the family's values (none for a family that takes any text),
  // and what they are, for the log.
  bool (*graphicsValid)(const std::string& line);
  const char* graphicsValues;
  int callLine;  // tells a local call from a remote one
  bool (*isLocal)(const std::string& line);
  int portLine;
  std::optional<std::string> (*port)(const std::string& line);  // for a remote call only
  int screenLengthLine = 0;  // the caller's screen length, where the family has one
};

// CALLINFO.BBS, Wildcat before 3.0.
constexpr TextFamily kWildcat{
    .linesWanted = 0,
    .nameLine = 1,
    .lastNameLine = 0,
    .minutesLine = 5,
    .graphicsLine = 6,
    .graphics = [](const std::string& line) { return line; },
    .graphicsValid = nullptr,
    .graphicsValues = nullptr,
    .callLine = 28,
    .isLocal = [](const std::string& line) { return line == "LOCAL"; },
    .portLine = 29,
    .port = [](const std::string& line) -> std::optional<std::string> { return PortFromName(line, ""); },
};

// DOOR.SYS, GAP and Wildcat 3.0 and later.
constexpr TextFamily kDoorSys{
    .linesWanted = 20,
    .nameLine = 10,
    .lastNameLine = 0,
    .minutesLine = 19,
    .graphicsLine = 20,
    .graphics = [](const std::string& line) -> std::string {
      return UpperCased(Trimmed(line)) == "GR" ? "COLOR" : "MONO";
    },
    .graphicsValid = [](const std::string& line) { return IsOneOf(line, {"GR", "NG", "7E"}); },
    .graphicsValues = "none of GR, NG or 7E",
    .callLine = 1,
    .isLocal = [](const std::string& line) { return line == "COM0:"; },
    .portLine = 1,
    .port = [](const std::string& line) -> std::optional<std::string> { return PortFromName(line, ":"); },
    .screenLengthLine = 21,
};

// SFDOORS.DAT, Spitfire. Speed and port are compared as numbers, so "2.0" is port 2.
constexpr TextFamily kSpitfire{
    .linesWanted = 0,
    .nameLine = 2,
    .lastNameLine = 0,
    .minutesLine = 7,
    .graphicsLine = 10,
    .graphics = [](const std::string& line) -> std::string { return line == "TRUE" ? "COLOR" : "MONO"; },
    .graphicsValid = [](const std::string& line) { return IsOneOf(line, {"TRUE", "FALSE"}); },
    .graphicsValues = "neither TRUE nor FALSE",
    .callLine = 5,
    .isLocal = [](const std::string& line) { return NumberFromText(line) == 0; },
    .portLine = 6,
    .port = [](const std::string& line) -> std::optional<std::string> {
      const int number = NumberFromText(line);
      if (number >= 1 && number <= 4) return std::to_string(number);
      return std::nullopt;
    },
};

// DORINFOx.DEF, QuickBBS.
constexpr TextFamily kQuickBbs{
    .linesWanted = 0,
    .nameLine = 7,
    .lastNameLine = 8,
    .minutesLine = 12,
    .graphicsLine = 10,
    .graphics = [](const std::string& line) -> std::string {
      return TrailingSpacesRemoved(line) == "0" ? "MONO" : "COLOR";
    },
    .graphicsValid = [](const std::string& line) { return BeginsWithNumber(line); },
    .graphicsValues = "not a number",
    .callLine = 4,
    .isLocal = [](const std::string& line) { return line == "COM0"; },
    .portLine = 4,
    .port = [](const std::string& line) -> std::optional<std::string> { return PortFromName(line, ""); },
};

void ReadTextDropFile(Session& s, const TextFamily& family) {
  const LineTable lines = ReadLineTable(s.DropFilePath);
  RequireLines(lines, family.linesWanted);
  CheckMinutes(lines, family.minutesLine);
  if (family.graphicsValid != nullptr && !family.graphicsValid(lines[family.graphicsLine])) {
    FieldCannotBeRight(lines.path, "line " + std::to_string(family.graphicsLine) + " (graphics)",
                       lines[family.graphicsLine], family.graphicsValues);
  }
  s.DropName = Trimmed(lines[family.nameLine]);
  if (family.lastNameLine != 0) s.DropName += " " + Trimmed(lines[family.lastNameLine]);
  s.TimeLeft = MinutesLeft(NumberFromText(lines[family.minutesLine]));
  s.GraphicsMode = family.graphics(lines[family.graphicsLine]);
  if (family.screenLengthLine != 0) s.DropScreenLength = NumberFromText(lines[family.screenLengthLine]);
  if (family.isLocal(lines[family.callLine])) {
    LocalCall(s);
  } else {
    RemoteCall(s, family.port(lines[family.portLine]));
  }
}

// The DOOR32.SYS lines the door reads, the last of them its emulation line.
constexpr int kDoor32MinutesLine = 9;
constexpr int kDoor32EmulationLine = 10;

// DOOR32.SYS line 10: a number 0 to 4 or, from some hosts, a word. ASCII and 0 are plain text; ANSI,
// AVATAR and 1 to 4 (ANSI, Avatar, RIP, full graphics: each understands ANSI colour) are colour.
bool IsDoor32Emulation(const std::string& line) {
  const std::string word = UpperCased(Trimmed(line));
  if (IsOneOf(word, {"ASCII", "ANSI", "AVATAR"})) return true;
  return word.size() == 1 && word[0] >= '0' && word[0] <= '4';
}

std::string Door32Graphics(const std::string& line) {
  const std::string word = UpperCased(Trimmed(line));
  return word == "ASCII" || word == "0" ? "MONO" : "COLOR";
}

// DOOR32.SYS. The caller is always on a line: which one is decided when the port is opened, from what
// really stands behind the handle and the standard streams, so the comm type is only kept, never
// trusted (hosts write 0 for a live socket, or 1 for standard output).
void ReadDoor32File(Session& s) {
  const LineTable lines = ReadLineTable(s.DropFilePath);
  RequireLines(lines, kDoor32EmulationLine);
  CheckMinutes(lines, kDoor32MinutesLine);
  if (!IsDoor32Emulation(lines[kDoor32EmulationLine])) {
    FieldCannotBeRight(lines.path, "line 10 (emulation)", lines[kDoor32EmulationLine],
                       "none of 0 to 4, ASCII, ANSI or AVATAR");
  }
  s.CommType = NumberFromText(lines[1]);
  s.CommHandle = NumberFromText(lines[2]);
  s.ComPort = Trimmed(lines[2]);
  s.DropName = Trimmed(lines[6]);
  if (s.DropName.empty()) s.DropName = Trimmed(lines[7]);
  // Minutes, as every host but one writes them; WWIV writes seconds here and the sysop is told so.
  s.TimeLeft = MinutesLeft(NumberFromText(lines[kDoor32MinutesLine]));
  s.GraphicsMode = Door32Graphics(lines[10]);
  s.SpeedLabel = NumberFromText(lines[3]) == 0 ? "Local" : "Current";
}

// The file's first 128 bytes; a shorter file is input past end of file.
std::array<char, kPcBoardRecordSize> ReadPcBoardRecord(std::string_view path) {
  const UniqueFd fd = OpenFileForReading(path);
  std::array<char, kPcBoardRecordSize> record{};
  std::size_t got = 0;
  while (got < record.size()) {
    const ssize_t n = read(fd.Get(), record.data() + got, record.size() - got);
    if (n == 0) {
      throw DoorFailure{failure::InputPastEnd, std::string(path) + ": " + std::to_string(got) + " bytes, " +
                                                   std::to_string(kPcBoardRecordSize) + " were wanted"};
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(errno, "reading " + std::string(path));
    }
    got += static_cast<std::size_t>(n);
  }
  return record;
}

// PCBOARD.SYS: fixed-width fields at offsets counted from 0.
void ReadPcBoardFile(Session& s) {
  const auto record = ReadPcBoardRecord(s.DropFilePath);
  const auto field = [&record](std::size_t offset, std::size_t length) {
    return std::string_view(record.data() + offset, length);
  };
  const auto byte = [&record](std::size_t offset) { return static_cast<unsigned char>(record[offset]); };

  s.DropName = Trimmed(field(84, 25));
  const auto minutes = static_cast<std::int16_t>(static_cast<std::uint16_t>(byte(109) | byte(110) << 8));
  s.TimeLeft = MinutesLeft(minutes);
  if (!IsOneOf(field(11, 1), {"Y", "N", "7"})) {
    FieldCannotBeRight(std::string(s.DropFilePath), "offset 11 (graphics)", field(11, 1), "none of Y, N or 7");
  }
  s.GraphicsMode = UpperCased(field(11, 1)) == "Y" ? "COLOR" : "MONO";
  if (UpperCased(field(18, 5)) == "LOCAL") {
    LocalCall(s);
  } else {
    const char digit = record[125];
    std::optional<std::string> port;
    if (digit >= '1' && digit <= '4') port = std::string(1, digit);
    RemoteCall(s, std::move(port));
  }
}

}  // namespace

void ReadDropFile(Session& s) {
  const std::string& type = s.BBSType;
  if (type == setupfiles::kDoor32) {
    ReadDoor32File(s);
  } else if (type == setupfiles::kQuickBbs) {
    ReadTextDropFile(s, kQuickBbs);
  } else if (type == setupfiles::kSpitfire) {
    ReadTextDropFile(s, kSpitfire);
  } else if (type == setupfiles::kGap) {
    ReadTextDropFile(s, kDoorSys);
  } else if (type == setupfiles::kPcBoard) {
    ReadPcBoardFile(s);
  } else {
    // Empty text, "WILDCAT" and anything unknown or misspelt.
    ReadTextDropFile(s, kWildcat);
  }
}

}  // namespace nd
