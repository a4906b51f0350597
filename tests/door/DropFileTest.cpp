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
  // The file's minutes less two: 30 gives 28 and 0 gives -2.
  std::int16_t TimeLeft;
  // The digit 1 to 4 for a known port and "0" for a local call. For other ports the text families
  // keep the word as read, while SPITFIRE and PCB leave this empty.
  std::string ComPort;
  std::string SpeedLabel;
  std::string GraphicsMode;
  std::int16_t LocalMode;
  bool operator==(const Facts&) const = default;
};

// Lets GoogleTest show the fields when a comparison fails; the quotes make stray blanks in a name
// or port visible.
std::ostream& operator<<(std::ostream& out, const Facts& f) {
  return out << "{\"" << f.DropName << "\", " << f.TimeLeft << ", \"" << f.ComPort << "\", \"" << f.SpeedLabel
             << "\", \"" << f.GraphicsMode << "\", " << f.LocalMode << "}";
}

const Facts kRemote{"", -2, "", "Current", "", 0};  // for building expectations

// A call through a port: the label is Current and LocalMode 0. The minutes are the expected
// TimeLeft, so already two less than the figure in the file.
Facts Remote(std::string name, std::int16_t minutes, std::string port, std::string graphics) {
  return {std::move(name), minutes, std::move(port), "Current", std::move(graphics), 0};
}
// A local call has port "0" whatever port the drop file names, together with the label Local and
// LocalMode 1.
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
  // base is the function's own copy, so the test's map stays unchanged for the next case. A change
  // replaces a line or adds one that was not given.
  for (const auto& [line, text] : changes) base[line] = text;
  return base;
}

// Reads the bytes as the drop file of the family type names, through a path in another case.
Facts ReadAs(const std::string& type, const std::string& bytes) {
  // The folder must outlive the read, because it is the current directory in which DROP.FILE is
  // looked up. The session is new each time, so a field the reader leaves alone shows its initial
  // value, as an unset ComPort does.
  ScratchFolder folder;
  folder.Write("Drop.File", bytes);
  FakeDoor door;
  door.s.BBSType = type;
  door.s.DropFilePath = "DROP.FILE";
  ReadDropFile(door.s);
  const Session& s = door.s;
  return {s.DropName, s.TimeLeft, s.ComPort, s.SpeedLabel, s.GraphicsMode, s.LocalMode};
}

// One drop file and the facts it must give; what names the case in a failure message.
struct Case {
  const char* what;
  std::string bytes;
  Facts expected;
};

// Reads each case on its own, and a mismatch does not stop the rest. A DoorFailure is not caught
// here, so the bytes must be a file the family accepts.
void ExpectFamily(const std::string& type, const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(ReadAs(type, c.bytes), c.expected) << type << ": " << c.what;
}

TEST(DropFile, WildcatCallinfoBbs) {
  // Name, minutes, graphics, the word for a local call, and the port. The name is trimmed, but the
  // graphics word is taken over exactly as it stands.
  const std::map<int, std::string> remote = {
      {1, "  SMITH, JOHN  "}, {5, "30"}, {6, "COLOR"}, {28, "REMOTE"}, {29, "COM2"}};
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
          {"LF line ends", DropText(remote, 29, "\n"), Remote("SMITH, JOHN", 28, "2", "COLOR")},
          {"a short file: missing lines are empty", DropText({{1, "Ann"}, {5, "30"}}, 5), Remote("Ann", 28, "", "")},
          {"past 60 lines nothing changes", DropText(remote, 500), Remote("SMITH, JOHN", 28, "2", "COLOR")},
      });
}

TEST(DropFile, TheTypeIsComparedWholeAndCaseSensitively) {
  const std::string callinfo = DropText({{1, "Cal Info"}, {5, "12"}, {6, "MONO"}, {28, "LOCAL"}}, 29);
  for (const char* type : {"", "WILDCAT", "GAP ", "gap", "PCB ", "QBBS\t", "SPITFIRE2", "NONSENSE"}) {
    EXPECT_EQ(ReadAs(type, callinfo), Local("Cal Info", 10, "MONO")) << '"' << type << '"';
  }
}

// The port word includes its colon: COM0: is a local call, while COM0 is a remote one with an
// unknown port. Any unmapped word stays in ComPort as read, colon included.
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
          {"minutes 30.5", DropText(With(remote, {{19, " 30.5 "}}), 20),
           Remote("Jane Q. Doe", 28, "1", "COLOR")},
          {"LF line ends", DropText(remote, 20, "\n"), Remote("Jane Q. Doe", 28, "1", "COLOR")},
          {"NUL bytes dropped",
           DropText({{1, "COM2:\0"s},
                     {10, "Ja\0ne"s},
                     {19,
                      "3\0"
                      "0"s},
                     {20, "G\0R"s}},
                    20),
           Remote("Jane", 28, "2", "COLOR")},
      });
}

TEST(DropFile, OnlyDoorSysGivesAScreenLength) {
  for (const auto& [type, length, expected] : std::vector<std::tuple<std::string, std::string, int>>{
           {"GAP", "50", 50}, {"GAP", " 43 ", 43}, {"GAP", "", 0}, {"GAP", "lots", 0}, {"QBBS", "50", 0},
           {"SPITFIRE", "50", 0}, {"", "50", 0}}) {
    // Each family's file valid in the fields the door checks, with line 21 as given.
    const std::map<std::string, std::map<int, std::string>> valid = {
        {"GAP", {{1, "COM1:"}, {19, "30"}, {20, "GR"}}},
        {"QBBS", {{4, "COM3"}, {10, "1"}, {12, "60"}}},
        {"SPITFIRE", {{6, "2"}, {7, "45"}, {10, "TRUE"}}},
        {"", {{1, "COM1:"}}}};
    ScratchFolder folder;
    folder.Write("DROP.FILE", DropText(With(valid.at(type), {{21, length}}), 30));
    FakeDoor door;
    door.s.BBSType = type;
    door.s.DropFilePath = "DROP.FILE";
    ReadDropFile(door.s);
    EXPECT_EQ(door.s.DropScreenLength, expected) << type << " " << length;
  }
}

// There is no word for a local call here: a speed of 0, or one that is no number, makes it local.
// 65536 must stay remote, although cut to 16 bits it would be 0. The port is read as a number, so
// 2.0 is 2 and &H4 is 4, and anything outside 1 to 4 leaves ComPort empty.
TEST(DropFile, SpitfireSfdoorsDat) {
  // Name, speed, port, minutes and graphics. TRUE must match exactly to give colour; True and
  // false are accepted but give MONO, while a word such as YES ends the call.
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
          {"LF line ends", DropText(remote, 10, "\n"), Remote("Bob Jones", 43, "2", "COLOR")},
          {"an empty speed line is local", DropText(With(remote, {{5, ""}}), 10), Local("Bob Jones", 43, "COLOR")},
          {"false in lower case", DropText(With(remote, {{10, "false"}}), 10), Remote("Bob Jones", 43, "2", "MONO")},
      });
}

// The two name lines are trimmed one by one and joined with a blank, so two empty lines give a
// single blank as the name. Here COM0 without a colon is the local call, the opposite of DOOR.SYS.
// For graphics a leading blank counts: "0 " is mono but " 0" is colour.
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
                           {"graphics 2 is colour", DropText(With(remote, {{10, "2"}}), 12),
                            Remote("JOHN SMITH", 58, "3", "COLOR")},
                           {"LF line ends", DropText(remote, 12, "\n"), Remote("JOHN SMITH", 58, "3", "COLOR")},
                           {"empty name lines", DropText({{4, "COM1"}, {7, ""}, {8, ""}, {10, "1"}, {12, "9"}}, 12),
                            Remote(" ", 7, "1", "COLOR")},
                       });
}

// The figure is brought into the 16-bit range and the subtraction of two minutes stops at the
// lower limit. So 99999 becomes 32767 and then 32765, and -32767 less 2 stays at -32768 instead of
// wrapping to a large positive time. &H3E8 is 1000, hence 998.
TEST(DropFile, MinutesAtTheSixteenBitLimits) {
  struct Limit {
    std::string figure;
    std::int16_t timeLeft;
  };
  for (const Limit& l : {Limit{"32767", 32765}, Limit{"99999", 32765}, Limit{"-32766", -32768},
                         Limit{"-32767", -32768}, Limit{"-40000", -32768}, Limit{"&H3E8", 998}}) {
    const Facts got = ReadAs("GAP", DropText({{1, "COM1:"}, {19, l.figure}, {20, "GR"}}, 20));
    EXPECT_EQ(got.TimeLeft, l.timeLeft) << l.figure;
  }
}

// The failure the bytes give read as the drop file of the family type names, its detail without the
// file's name; number 0 when there is none.
DoorFailure FailureOf(const std::string& type, const std::string& bytes) {
  // The file is stored as Drop.File and asked for as DROP.FILE, so a failure's detail may carry
  // either spelling.
  ScratchFolder folder;
  folder.Write("Drop.File", bytes);
  FakeDoor door;
  door.s.BBSType = type;
  door.s.DropFilePath = "DROP.FILE";
  try {
    ReadDropFile(door.s);
  } catch (DoorFailure& failure) {
    // The detail starts with the file's name, a colon and a blank. The name is checked here once
    // for all cases, in upper case so that either spelling passes, and then cut off to leave the
    // part the tables compare.
    const auto colon = failure.detail.find(": ");
    EXPECT_EQ(test::UpperCased(failure.detail.substr(0, colon)), "DROP.FILE") << failure.detail;
    // Without a colon the detail is left whole, so the check above and the comparison in the test
    // both show what it really held.
    failure.detail.erase(0, colon == std::string::npos ? 0 : colon + 2);
    return failure;
  }
  // Reached only when the read succeeded. The tests on fields the door does not read expect this
  // 0.
  return {0, ""};
}

// Declared ahead because the next test builds PCB records with it, while its definition stands
// beside the PCB tests. The two signatures must be changed together.
std::string PcBoardRecord(const std::string& name, std::int16_t minutes, char graphics, const std::string& speed,
                          char port);

// What no host writes where the door reads its facts ends the call, with the line and the value for the
// sysop; a file shorter than DOOR.SYS's and DOOR32.SYS's lines is input past end of file. What the door
// does not read is never looked at.
TEST(DropFile, FieldsThatCannotBeRightEndTheCall) {
  // The detail is the exact text expected after the file's name, so a change to the reader's
  // wording has to be made here too.
  struct Failing {
    const char* type;
    const char* what;
    std::string bytes;
    int number;
    std::string detail;
  };
  // Each map holds one family's valid fields, so a case that changes a single line fails for that
  // line alone.
  const std::map<int, std::string> callinfo = {{1, "Ann"}, {5, "30"}, {6, "COLOR"}};
  const std::map<int, std::string> doorSys = {{1, "COM1:"}, {10, "Ann"}, {19, "30"}, {20, "GR"}};
  const std::map<int, std::string> sfdoors = {{2, "Bob"}, {5, "2400"}, {6, "2"}, {7, "45"}, {10, "TRUE"}};
  const std::map<int, std::string> dorinfo = {{4, "COM3"}, {7, "A"}, {8, "B"}, {10, "1"}, {12, "60"}};
  const std::map<int, std::string> door32 = {{1, "2"}, {2, "5"}, {6, "Ann"}, {9, "30"}, {10, "1"}};
  const std::vector<Failing> cases = {
      {"WILDCAT", "minutes abc", DropText(With(callinfo, {{5, "abc"}}), 29), 13,
       "line 5 (minutes) is \"abc\", not a number"},
      {"WILDCAT", "an empty minutes line", DropText(With(callinfo, {{5, " "}}), 29), 13,
       "line 5 (minutes) is \" \", not a number"},
      {"WILDCAT", "a file ending before the minutes", DropText(callinfo, 4), 13,
       "line 5 (minutes) is \"\", not a number"},
      {"WILDCAT", "an empty file", "", 13, "line 5 (minutes) is \"\", not a number"},
      {"GAP", "19 lines", DropText(doorSys, 19), 62, "ends after 19 lines, line 20 was wanted"},
      {"GAP", "Ctrl-Z before the minutes", DropText(doorSys, 12) + "\x1a" + DropText(doorSys, 20), 62,
       "ends after 12 lines, line 20 was wanted"},
      {"GAP", "one line", "COM1:\r\n", 62, "ends after 1 line, line 20 was wanted"},
      {"GAP", "minutes abc", DropText(With(doorSys, {{19, "abc"}}), 52), 13,
       "line 19 (minutes) is \"abc\", not a number"},
      {"GAP", "graphics XX", DropText(With(doorSys, {{20, "XX"}}), 52), 13,
       "line 20 (graphics) is \"XX\", none of GR, NG or 7E"},
      {"GAP", "a tab is no blank", DropText(With(doorSys, {{20, "GR\t"}}), 20), 13,
       "line 20 (graphics) is \"GR\t\", none of GR, NG or 7E"},
      {"GAP", "a long value is cut", DropText(With(doorSys, {{19, std::string(100, 'x')}}), 20), 13,
       "line 19 (minutes) is \"" + std::string(64, 'x') + "...\", not a number"},
      {"SPITFIRE", "minutes forty", DropText(With(sfdoors, {{7, "forty"}}), 10), 13,
       "line 7 (minutes) is \"forty\", not a number"},
      {"SPITFIRE", "graphics YES", DropText(With(sfdoors, {{10, "YES"}}), 10), 13,
       "line 10 (graphics) is \"YES\", neither TRUE nor FALSE"},
      {"SPITFIRE", "a file ending before the minutes", DropText({{2, "Bob"}}, 4), 13,
       "line 7 (minutes) is \"\", not a number"},
      {"QBBS", "an empty graphics line", DropText(With(dorinfo, {{10, ""}}), 13), 13,
       "line 10 (graphics) is \"\", not a number"},
      {"QBBS", "graphics ANSI", DropText(With(dorinfo, {{10, "ANSI"}}), 13), 13,
       "line 10 (graphics) is \"ANSI\", not a number"},
      {"QBBS", "minutes &", DropText(With(dorinfo, {{12, "&"}}), 13), 13, "line 12 (minutes) is \"&\", not a number"},
      {"DOOR32", "9 lines", DropText(door32, 9), 62, "ends after 9 lines, line 10 was wanted"},
      {"DOOR32", "one line", "2", 62, "ends after 1 line, line 10 was wanted"},
      {"DOOR32", "minutes abc", DropText(With(door32, {{9, "abc"}}), 11), 13,
       "line 9 (minutes) is \"abc\", not a number"},
      {"DOOR32", "emulation 5", DropText(With(door32, {{10, "5"}}), 10), 13,
       "line 10 (emulation) is \"5\", none of 0 to 4, ASCII, ANSI or AVATAR"},
      {"PCB", "graphics blank", PcBoardRecord("A", 30, ' ', "2400", '1'), 13,
       "offset 11 (graphics) is \" \", none of Y, N or 7"},
      {"PCB", "graphics Q", PcBoardRecord("A", 30, 'Q', "2400", '1'), 13,
       "offset 11 (graphics) is \"Q\", none of Y, N or 7"},
  };
  for (const Failing& c : cases) {
    // The number and the detail are compared separately, so one failure message shows whether the
    // kind of failure or only its wording differs.
    const DoorFailure got = FailureOf(c.type, c.bytes);
    EXPECT_EQ(got.number, c.number) << c.type << ": " << c.what;
    EXPECT_EQ(got.detail, c.detail) << c.type << ": " << c.what;
  }
  // Fields the door does not read may hold anything: odd minutes-like text elsewhere, a port word, a
  // missing alias or speed line of DOOR32.SYS.
  EXPECT_EQ(FailureOf("GAP", DropText(With(doorSys, {{2, "fast"}, {18, "abc"}, {21, "\x01"}}), 20)).number, 0);
  EXPECT_EQ(FailureOf("DOOR32", DropText(With(door32, {{3, "abc"}, {7, ""}, {8, "?"}}), 10)).number, 0);
  // The graphics byte 7 is accepted. An odd speed only means the call is not local, and an unknown
  // port leaves ComPort unset, so neither ends the call.
  EXPECT_EQ(FailureOf("PCB", PcBoardRecord("A", 30, '7', "xx", 'z')).number, 0);
}

// A PCBOARD.SYS record: blanks everywhere, then the fields at their offsets.
std::string PcBoardRecord(const std::string& name, std::int16_t minutes, char graphics,
                          const std::string& speed, char port) {
  // Offsets count from 0 and the record is exactly 128 bytes. Each replace below swaps as many
  // bytes as it writes, so no later field moves.
  std::string record(128, ' ');
  // The name has the 25 places from 84 to 108, right up to the minutes at 109. A longer name would
  // lose its end to the minutes written next.
  record.replace(84, name.size(), name);
  // The minutes are stored low byte first. 0x0102 puts 2 at offset 109 and 1 at 110, which reads
  // back as 258 and gives a TimeLeft of 256. The unsigned copy makes the shift of a negative value
  // bring in zeros, not sign bits.
  const auto bits = static_cast<std::uint16_t>(minutes);
  record[109] = static_cast<char>(bits & 0xff);
  record[110] = static_cast<char>(bits >> 8);
  record[11] = graphics;
  // Only the speed's own length is written and blanks remain behind it, so LOCAL fills five places
  // and LOCA leaves the fifth blank, which is no local call.
  record.replace(18, speed.size(), speed);
  record[125] = port;
  return record;
}

// A local call is told by the speed field, where LOCAL counts in any case, unlike WILDCAT's exact
// word. The port is one character, and only 1 to 4 set ComPort. Fields are found by offset, so CR,
// LF and Ctrl-Z inside the name are kept and do not end a line or the file, and bytes after the
// 128th are ignored.
TEST(DropFile, PcBoardSysRecord) {
  // With all places taken there is no blank to mark the end, so the reader must stop at the
  // field's width and not run on into the minutes.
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

// A missing file is 53, and the failed read must not leave an empty PCBOARD.SYS behind. A short
// one is 62, the same number as for text files that end too early.
TEST(DropFile, APcBoardSysMissingOrShortIsTrappedAndNeverCreated) {
  ScratchFolder folder;
  FakeDoor door;
  door.s.BBSType = "PCB";
  door.s.DropFilePath = "PCBOARD.SYS";
  EXPECT_EQ(ThrownNumber([&] { ReadDropFile(door.s); }), 53);
  EXPECT_FALSE(folder.Exists("PCBOARD.SYS"));

  const std::string record = PcBoardRecord("A", 30, 'Y', "2400", '1');
  // At 111 bytes the name and the minutes are complete, and at 127 only the byte after the port is
  // missing. Both still fail, so the whole record is wanted and not just the fields the door uses.
  for (std::size_t size : {0u, 1u, 111u, 127u}) {
    folder.Write("pcboard.sys", record.substr(0, size));
    EXPECT_EQ(ThrownNumber([&] { ReadDropFile(door.s); }), 62) << size << " bytes";
  }
}

// The number tells what was wrong with the path: 53 for a missing file in a folder that exists, 76
// for a drive letter or a missing folder, and 64 for a name with a wildcard.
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
  // The type stands here in lower case, yet the session must end up with GAP. The reader compares
  // types exactly, so the start-up code has to upper-case it first.
  folder.Write("board.txt", "gap\r\n");
  folder.Write("Doors.Dir/DOOR.SYS",
               DropText({{1, "COM0:"}, {10, "Sam Sysop-Friend"}, {19, "30"}, {20, "NG"}}, 52));

  FakeDoor door;
  // The key is set up before the session starts because RunSession returns only when the session
  // is over; F10 is what ends it.
  door.keyboard.PressF10(door.start + 1000);
  RunSession(door.s, test::UpperCased((folder.Path() / "Doors.Dir/NewsDawn.Cfg").string()));

  const Session& s = door.s;
  // The blanks around the name are kept, so they appear again in the farewell line checked below.
  EXPECT_EQ(s.BBSName, "  The Night Owl, BBS  ");
  EXPECT_EQ(s.BBSType, "GAP");
  EXPECT_EQ(s.UserName, "Sam Sysop-Friend");
  EXPECT_EQ(s.TimeLeft, 28);
  EXPECT_EQ(s.GraphicsMode, "MONO");
  EXPECT_EQ(s.StatusSpeed, "Local");
  EXPECT_EQ(s.LocalMode, 1);
  EXPECT_EQ(s.ExitReason, ExitSysop);
  EXPECT_EQ(door.caller.opened, 0);  // no port

  // substr counts from 0, so the name starts in the second column of row 24. The minutes are the
  // last three characters, padded on the left to " 28".
  const std::string status = door.Row(24);
  EXPECT_EQ(status.substr(1, 16), "Sam Sysop-Friend");
  EXPECT_EQ(status.substr(59, 7), "{Local}");
  EXPECT_EQ(status.substr(75), " 28");
  EXPECT_NE(door.Row(25).find("[F10]=Return to BBS"), std::string::npos);
  // Of the three blanks before The, one belongs to the sentence and two to the name from the
  // configuration file.
  EXPECT_NE(door.Screen().find("Sysop has requested that you return to   The Night Owl, BBS"),
            std::string::npos)
      << door.Screen();
  // A session ended by the sysop's key is no failure, so nothing is logged.
  EXPECT_FALSE(folder.Exists("NEWSDAWN.Err"));
}

}  // namespace
}  // namespace nd
