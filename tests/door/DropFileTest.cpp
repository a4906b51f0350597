// The drop-file reader, family by family, from small drop files written for each case: which line
// holds what, how each family tells a local call and maps its port, short and odd files, and the
// PCBOARD.SYS record. Ends with a whole session started by a BBS for a local call.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "door/screens/RunSession.h"
#include "door/session/DropFile.h"
#include "door/session/Startup.h"
#include "fixtures/bbs/ScratchFolder.h"
#include "fixtures/bbs/ThrownNumber.h"
#include "support/FakePlatform.h"

namespace nd {
namespace {

using namespace std::string_literals;
using test::FakeDoor;
using test::ScratchFolder;
using test::ThrownNumber;

// What the reader leaves in the session.
struct Facts {
  std::string DropName;
  std::int16_t TimeLeft;
  std::string ComPort;
  std::string SpeedLabel;
  std::string GraphicsMode;
  std::int16_t LocalMode;
  bool operator==(const Facts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Facts& f) {
  return out << "{\"" << f.DropName << "\", " << f.TimeLeft << ", \"" << f.ComPort << "\", \"" << f.SpeedLabel
             << "\", \"" << f.GraphicsMode << "\", " << f.LocalMode << "}";
}

const Facts kRemote{"", -2, "", "Current", "", 0};  // for building expectations

Facts Remote(std::string name, std::int16_t minutes, std::string port, std::string graphics) {
  return {std::move(name), minutes, std::move(port), "Current", std::move(graphics), 0};
}
Facts Local(std::string name, std::int16_t minutes, std::string graphics) {
  return {std::move(name), minutes, "0", "Local", std::move(graphics), 1};
}

// A text drop file of count lines: the given ones, and every other line n holding "<100n> line n" so
// that reading a wrong line shows in the result.
std::string DropText(const std::map<int, std::string>& lines, int count, const std::string& ending = "\r\n") {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    const auto it = lines.find(n);
    text +=
        (it != lines.end() ? it->second : std::to_string(100 * n) + " line " + std::to_string(n)) + ending;
  }
  return text;
}

// The lines of base with some of them changed.
std::map<int, std::string> With(std::map<int, std::string> base, const std::map<int, std::string>& changes) {
  for (const auto& [line, text] : changes) base[line] = text;
  return base;
}

// Reads the bytes as the drop file of the family type names, through a path in another case.
Facts ReadAs(const std::string& type, const std::string& bytes) {
  ScratchFolder folder;
  folder.Write("Drop.File", bytes);
  FakeDoor door;
  door.s.BBSType = type;
  door.s.DropFilePath = "DROP.FILE";
  ReadDropFile(door.s);
  const Session& s = door.s;
  return {s.DropName, s.TimeLeft, s.ComPort, s.SpeedLabel, s.GraphicsMode, s.LocalMode};
}

struct Case {
  const char* what;
  std::string bytes;
  Facts expected;
};

void ExpectFamily(const std::string& type, const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(ReadAs(type, c.bytes), c.expected) << type << ": " << c.what;
}

TEST(DropFile, WildcatCallinfoBbs) {
  const std::map<int, std::string> remote = {
      {1, "  SMITH, JOHN  "}, {5, "30"}, {6, "COLOR"}, {28, "REMOTE"}, {29, "COM2"}};
  const std::string lfOnly = DropText(remote, 29, "\n");  // one line: the leading blanks go
  ExpectFamily(
      "WILDCAT",
      {
          {"a remote call", DropText(remote, 40), Remote("SMITH, JOHN", 28, "2", "COLOR")},
          {"a local call", DropText(With(remote, {{28, "LOCAL"}}), 29), Local("SMITH, JOHN", 28, "COLOR")},
          {"only the exact LOCAL is local", DropText(With(remote, {{28, "Local"}, {29, "COM3"}}), 29),
           Remote("SMITH, JOHN", 28, "3", "COLOR")},
          {"graphics copied unchanged", DropText(With(remote, {{6, " ansi "}}), 29),
           Remote("SMITH, JOHN", 28, "2", " ansi ")},
          {"an unmapped port stays as read", DropText(With(remote, {{29, "COM5"}}), 29),
           Remote("SMITH, JOHN", 28, "COM5", "COLOR")},
          {"port names are case-sensitive", DropText(With(remote, {{29, "com1"}}), 29),
           Remote("SMITH, JOHN", 28, "com1", "COLOR")},
          {"minutes 0", DropText(With(remote, {{5, "0"}}), 29), Remote("SMITH, JOHN", -2, "2", "COLOR")},
          {"minutes 30.5, half to even", DropText(With(remote, {{5, "30.5"}}), 29),
           Remote("SMITH, JOHN", 28, "2", "COLOR")},
          {"LF line ends make one line", lfOnly, Remote(lfOnly.substr(2), -2, "", "")},
          {"a short file: missing lines are empty", DropText({{1, "Ann"}}, 3), Remote("Ann", -2, "", "")},
          {"an empty file", "", kRemote},
          {"past 60 lines nothing changes", DropText(remote, 500), Remote("SMITH, JOHN", 28, "2", "COLOR")},
      });
}

TEST(DropFile, TheTypeIsComparedWholeAndCaseSensitively) {
  const std::string callinfo = DropText({{1, "Cal Info"}, {5, "12"}, {6, "MONO"}, {28, "LOCAL"}}, 29);
  for (const char* type : {"", "WILDCAT", "GAP ", "gap", "PCB ", "QBBS\t", "SPITFIRE2", "NONSENSE"}) {
    EXPECT_EQ(ReadAs(type, callinfo), Local("Cal Info", 10, "MONO")) << '"' << type << '"';
  }
}

TEST(DropFile, GapDoorSys) {
  const std::map<int, std::string> remote = {{1, "COM1:"}, {10, "  Jane Q. Doe  "}, {19, "30"}, {20, "GR"}};
  ExpectFamily(
      "GAP",
      {
          {"a remote call", DropText(remote, 52), Remote("Jane Q. Doe", 28, "1", "COLOR")},
          {"COM4:", DropText(With(remote, {{1, "COM4:"}}), 20), Remote("Jane Q. Doe", 28, "4", "COLOR")},
          {"a local call", DropText(With(remote, {{1, "COM0:"}}), 20), Local("Jane Q. Doe", 28, "COLOR")},
          {"COM0 without the colon is remote", DropText(With(remote, {{1, "COM0"}}), 20),
           Remote("Jane Q. Doe", 28, "COM0", "COLOR")},
          {"COM5: stays as read", DropText(With(remote, {{1, "COM5:"}}), 20),
           Remote("Jane Q. Doe", 28, "COM5:", "COLOR")},
          {"gr with blanks", DropText(With(remote, {{20, "  gr  "}}), 20),
           Remote("Jane Q. Doe", 28, "1", "COLOR")},
          {"NG", DropText(With(remote, {{20, "NG"}}), 20), Remote("Jane Q. Doe", 28, "1", "MONO")},
          {"7E", DropText(With(remote, {{20, "7E"}}), 20), Remote("Jane Q. Doe", 28, "1", "MONO")},
          {"a tab is no blank", DropText(With(remote, {{20, "GR\t"}}), 20),
           Remote("Jane Q. Doe", 28, "1", "MONO")},
          {"minutes 30.5", DropText(With(remote, {{19, " 30.5 "}}), 20),
           Remote("Jane Q. Doe", 28, "1", "COLOR")},
          {"LF line ends make one line", DropText(remote, 20, "\n"),
           Remote("", -2, DropText(remote, 20, "\n"), "MONO")},
          {"Ctrl-Z before the minutes", DropText(remote, 12) + "\x1a" + DropText(remote, 20),
           Remote("Jane Q. Doe", -2, "1", "MONO")},
          {"NUL bytes dropped",
           DropText({{1, "COM2:\0"s},
                     {10, "Ja\0ne"s},
                     {19,
                      "3\0"
                      "0"s},
                     {20, "G\0R"s}},
                    20),
           Remote("Jane", 28, "2", "COLOR")},
          {"a short file", DropText({{1, "COM3:"}}, 1), Remote("", -2, "3", "MONO")},
      });
}

TEST(DropFile, OnlyDoorSysGivesAScreenLength) {
  for (const auto& [type, length, expected] : std::vector<std::tuple<std::string, std::string, int>>{
           {"GAP", "50", 50}, {"GAP", " 43 ", 43}, {"GAP", "", 0}, {"GAP", "lots", 0}, {"QBBS", "50", 0},
           {"SPITFIRE", "50", 0}, {"", "50", 0}}) {
    ScratchFolder folder;
    folder.Write("DROP.FILE", DropText({{1, "COM1:"}, {21, length}}, 30));
    FakeDoor door;
    door.s.BBSType = type;
    door.s.DropFilePath = "DROP.FILE";
    ReadDropFile(door.s);
    EXPECT_EQ(door.s.DropScreenLength, expected) << type << " " << length;
  }
}

TEST(DropFile, SpitfireSfdoorsDat) {
  const std::map<int, std::string> remote = {
      {2, " Bob Jones "}, {5, "2400"}, {6, "2"}, {7, "45"}, {10, "TRUE"}};
  ExpectFamily(
      "SPITFIRE",
      {
          {"a remote call", DropText(remote, 30), Remote("Bob Jones", 43, "2", "COLOR")},
          {"port 2.0 is port 2", DropText(With(remote, {{6, "2.0"}}), 10),
           Remote("Bob Jones", 43, "2", "COLOR")},
          {"port &H4", DropText(With(remote, {{6, "&H4"}}), 10), Remote("Bob Jones", 43, "4", "COLOR")},
          {"port 5 leaves ComPort unset", DropText(With(remote, {{6, "5"}}), 10),
           Remote("Bob Jones", 43, "", "COLOR")},
          {"port COM1 is no number", DropText(With(remote, {{6, "COM1"}}), 10),
           Remote("Bob Jones", 43, "", "COLOR")},
          {"only the exact TRUE is colour", DropText(With(remote, {{10, "True"}}), 10),
           Remote("Bob Jones", 43, "2", "MONO")},
          {"TRUE with a blank", DropText(With(remote, {{10, "TRUE "}}), 10),
           Remote("Bob Jones", 43, "2", "MONO")},
          {"speed 0 is local", DropText(With(remote, {{5, "0"}}), 10), Local("Bob Jones", 43, "COLOR")},
          {"speed 0.0 is local", DropText(With(remote, {{5, " 0.0 "}}), 10), Local("Bob Jones", 43, "COLOR")},
          {"a speed without a number is local", DropText(With(remote, {{5, "LOCAL"}}), 10),
           Local("Bob Jones", 43, "COLOR")},
          {"a huge speed stays remote", DropText(With(remote, {{5, "65536"}}), 10),
           Remote("Bob Jones", 43, "2", "COLOR")},
          {"a missing speed line is local", DropText({{2, "Bob"}}, 4), Local("Bob", -2, "MONO")},
      });
}

TEST(DropFile, QuickBbsDorinfoDef) {
  const std::map<int, std::string> remote = {
      {4, "COM3"}, {7, " JOHN "}, {8, "  SMITH "}, {10, "1"}, {12, "60"}};
  ExpectFamily("QBBS", {
                           {"a remote call", DropText(remote, 13), Remote("JOHN SMITH", 58, "3", "COLOR")},
                           {"a local call", DropText(With(remote, {{4, "COM0"}}), 12),
                            Local("JOHN SMITH", 58, "COLOR")},
                           {"COM0: is remote", DropText(With(remote, {{4, "COM0:"}}), 12),
                            Remote("JOHN SMITH", 58, "COM0:", "COLOR")},
                           {"0 and a blank is mono", DropText(With(remote, {{10, "0 "}}), 12),
                            Remote("JOHN SMITH", 58, "3", "MONO")},
                           {"a blank and 0 is colour", DropText(With(remote, {{10, " 0"}}), 12),
                            Remote("JOHN SMITH", 58, "3", "COLOR")},
                           {"an empty graphics line is colour", DropText(With(remote, {{10, ""}}), 12),
                            Remote("JOHN SMITH", 58, "3", "COLOR")},
                           {"a short file", DropText({{4, "COM1"}}, 4), Remote(" ", -2, "1", "COLOR")},
                       });
}

TEST(DropFile, MinutesAtTheSixteenBitLimits) {
  struct Limit {
    std::string figure;
    std::int16_t timeLeft;
  };
  for (const Limit& l : {Limit{"32767", 32765}, Limit{"99999", 32765}, Limit{"-32766", -32768},
                         Limit{"-32767", -32768}, Limit{"-40000", -32768}, Limit{"&H3E8", 998}}) {
    const Facts got = ReadAs("GAP", DropText({{1, "COM1:"}, {19, l.figure}}, 20));
    EXPECT_EQ(got.TimeLeft, l.timeLeft) << l.figure;
  }
}

// A PCBOARD.SYS record: blanks everywhere, then the fields at their offsets.
std::string PcBoardRecord(const std::string& name, std::int16_t minutes, char graphics,
                          const std::string& speed, char port) {
  std::string record(128, ' ');
  record.replace(84, name.size(), name);
  const auto bits = static_cast<std::uint16_t>(minutes);
  record[109] = static_cast<char>(bits & 0xff);
  record[110] = static_cast<char>(bits >> 8);
  record[11] = graphics;
  record.replace(18, speed.size(), speed);
  record[125] = port;
  return record;
}

TEST(DropFile, PcBoardSysRecord) {
  const std::string fullName = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // all 25 places
  ExpectFamily(
      "PCB",
      {
          {"a remote call", PcBoardRecord("  JOHN SMITH", 30, 'Y', "9600 ", '2'),
           Remote("JOHN SMITH", 28, "2", "COLOR")},
          {"y in lower case", PcBoardRecord("A", 30, 'y', "2400", '4'), Remote("A", 28, "4", "COLOR")},
          {"N is mono", PcBoardRecord("A", 30, 'N', "2400", '1'), Remote("A", 28, "1", "MONO")},
          {"port 5 leaves ComPort unset", PcBoardRecord("A", 30, 'Y', "2400", '5'),
           Remote("A", 28, "", "COLOR")},
          {"port 0 leaves ComPort unset", PcBoardRecord("A", 30, 'Y', "2400", '0'),
           Remote("A", 28, "", "COLOR")},
          {"LOCAL", PcBoardRecord("A", 30, 'Y', "LOCAL", '1'), Local("A", 28, "COLOR")},
          {"local in any case", PcBoardRecord("A", 30, 'Y', "lOcAl", '1'), Local("A", 28, "COLOR")},
          {"LOCA is no local call", PcBoardRecord("A", 30, 'Y', "LOCA", '1'), Remote("A", 28, "1", "COLOR")},
          {"a full-width name", PcBoardRecord(fullName, 30, 'Y', "2400", '1'),
           Remote(fullName, 28, "1", "COLOR")},
          {"little-endian minutes", PcBoardRecord("A", 0x0102, 'Y', "2400", '1'),
           Remote("A", 256, "1", "COLOR")},
          {"minutes 0", PcBoardRecord("A", 0, 'Y', "2400", '1'), Remote("A", -2, "1", "COLOR")},
          {"minutes 32767", PcBoardRecord("A", 32767, 'Y', "2400", '1'), Remote("A", 32765, "1", "COLOR")},
          {"minutes -32767", PcBoardRecord("A", -32767, 'Y', "2400", '1'), Remote("A", -32768, "1", "COLOR")},
          {"minutes -32768 does not wrap", PcBoardRecord("A", -32768, 'Y', "2400", '1'),
           Remote("A", -32768, "1", "COLOR")},
          {"control bytes are data",
           PcBoardRecord("A\r\n\x1a"
                         "B",
                         30, 'Y', "2400", '1') +
               "more",
           Remote("A\r\n\x1a"
                  "B",
                  28, "1", "COLOR")},
      });
}

TEST(DropFile, APcBoardSysMissingOrShortIsTrappedAndNeverCreated) {
  ScratchFolder folder;
  FakeDoor door;
  door.s.BBSType = "PCB";
  door.s.DropFilePath = "PCBOARD.SYS";
  EXPECT_EQ(ThrownNumber([&] { ReadDropFile(door.s); }), 53);
  EXPECT_FALSE(folder.Exists("PCBOARD.SYS"));

  const std::string record = PcBoardRecord("A", 30, 'Y', "2400", '1');
  for (std::size_t size : {0u, 1u, 111u, 127u}) {
    folder.Write("pcboard.sys", record.substr(0, size));
    EXPECT_EQ(ThrownNumber([&] { ReadDropFile(door.s); }), 62) << size << " bytes";
  }
}

TEST(DropFile, TextDropFilesThatCannotBeOpened) {
  ScratchFolder folder;
  FakeDoor door;
  struct PathCase {
    std::string path;
    int number;
  };
  for (const PathCase& c : {PathCase{"DOOR.SYS", 53}, PathCase{"C:\\GAP\\DOOR.SYS", 76},
                            PathCase{"GAP\\DOOR.SYS", 76}, PathCase{"DOOR.*", 64}}) {
    door.s.BBSType = "GAP";
    door.s.DropFilePath = c.path;
    EXPECT_EQ(ThrownNumber([&] { ReadDropFile(door.s); }), c.number) << c.path;
  }
}

// The door started by a BBS whose DOOR.SYS reports a local call: a console-only session with the
// caller's name, {Local} and the minutes on the status line; no port is opened.
TEST(StartedByABbs, ALocalCallFromDoorSysRunsOnTheConsole) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.Path() / "Doors.Dir");
  folder.Write("Doors.Dir/NewsDawn.Cfg", "  The Night Owl, BBS  \r\nDOORS.DIR\\door.sys\r\n");
  folder.Write("board.txt", "gap\r\n");
  folder.Write("Doors.Dir/DOOR.SYS",
               DropText({{1, "COM0:"}, {10, "Sam Sysop-Friend"}, {19, "30"}, {20, "NG"}}, 52));

  FakeDoor door;
  door.keyboard.PressF10(door.start + 1000);
  RunSession(door.s, test::UpperCased((folder.Path() / "Doors.Dir/NewsDawn.Cfg").string()));

  const Session& s = door.s;
  EXPECT_EQ(s.BBSName, "  The Night Owl, BBS  ");
  EXPECT_EQ(s.BBSType, "GAP");
  EXPECT_EQ(s.UserName, "Sam Sysop-Friend");
  EXPECT_EQ(s.TimeLeft, 28);
  EXPECT_EQ(s.GraphicsMode, "MONO");
  EXPECT_EQ(s.StatusSpeed, "Local");
  EXPECT_EQ(s.LocalMode, 1);
  EXPECT_EQ(s.ExitReason, ExitSysop);
  EXPECT_EQ(door.caller.opened, 0);  // no port

  const std::string status = door.Row(24);
  EXPECT_EQ(status.substr(1, 16), "Sam Sysop-Friend");
  EXPECT_EQ(status.substr(59, 7), "{Local}");
  EXPECT_EQ(status.substr(75), " 28");
  EXPECT_NE(door.Row(25).find("[F10]=Return to BBS"), std::string::npos);
  EXPECT_NE(door.Screen().find("Sysop has requested that you return to   The Night Owl, BBS"),
            std::string::npos)
      << door.Screen();
  EXPECT_FALSE(folder.Exists("NEWSDAWN.Err"));
}

}  // namespace
}  // namespace nd
