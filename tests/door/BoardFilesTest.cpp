// The configuration and board-type files, and every way reading the start-up files ends a session in
// the error trap: the trap's lines on the console, one log line, no port.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "door/screens/RunSession.h"
#include "door/session/BoardFiles.h"
#include "door/session/ErrorTrap.h"
#include "door/session/PortSelect.h"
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
namespace fs = std::filesystem;

// The file on disk is NewsDawn.cfg and the name asked for is NEWSDAWN.CFG, so these cases pass
// through the lookup without regard to letter case as well as through the line reading.
TEST(ConfigFile, BothLinesAsTheyStand) {
  struct Case {
    const char* what;
    // A std::string and not a const char*, because one case holds a NUL byte; the s suffix on that
    // literal keeps the bytes after the NUL.
    std::string bytes;
    std::string bbsName;
    std::string dropFilePath;
  };
  // In the last case the literal is split after \x1a because C is a hex digit and would otherwise
  // be read as part of the escape. The expected "B" shows that the Ctrl-Z ends the line as well as
  // the file.
  const std::vector<Case> cases = {
      {"blanks and commas kept", "  The Owl, Inc.  \r\nC:\\GAP\\DOOR.SYS\r\n", "  The Owl, Inc.  ",
       "C:\\GAP\\DOOR.SYS"},
      {"a third line is never read", "A\r\nB\r\nC\r\n", "A", "B"},
      {"the last line needs no line end", "A\r\nB", "A", "B"},
      {"LF line ends", "A\nB\nC\n", "A", "B"},
      {"LF and CR LF mixed", "A\nB\r\n", "A", "B"},
      {"NUL bytes dropped, Ctrl-Z ends",
       "A\0\r\nB\x1a"
       "C\r\n"s,
       "A", "B"},
  };
  // One folder serves the whole table, so each Write has to replace the previous case's text
  // completely.
  ScratchFolder folder;
  for (const Case& c : cases) {
    folder.Write("NewsDawn.cfg", c.bytes);
    // A new door for each case, so that names left from the case before cannot satisfy the checks.
    FakeDoor door;
    ReadConfigFile(door.s, "NEWSDAWN.CFG");
    EXPECT_EQ(door.s.BBSName, c.bbsName) << c.what;
    EXPECT_EQ(door.s.DropFilePath, c.dropFilePath) << c.what;
  }
}

// The whole path is upper-cased, the scratch folder's own part included, so on a file system that
// minds letter case the folders on the way must be matched without regard to it too, not just the
// file name.
TEST(ConfigFile, AnUpperCasedArgumentOpensTheMixedCaseFile) {
  ScratchFolder folder;
  fs::create_directories(folder.Path() / "home/bbs/Doors/NewsDawn");
  folder.Write("home/bbs/Doors/NewsDawn/newsdawn.cfg", "Owl\r\nDOOR.SYS\r\n");
  FakeDoor door;
  ReadConfigFile(door.s, test::UpperCased((folder.Path() / "home/bbs/Doors/NewsDawn/newsdawn.cfg").string()));
  EXPECT_EQ(door.s.BBSName, "Owl");
  EXPECT_EQ(door.s.DropFilePath, "DOOR.SYS");
}

// A missing file and an empty one are different things here: the first gives WILDCAT, while the
// second ends in the error trap and is covered by the start-up cases further down.
TEST(BoardTypeFile, TheFirstLineUpperCasedOrWildcatWithoutTheFile) {
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // no file when absent
    std::string bbsType;
  };
  // The literals with \x84 are split because the b or B that follows is a hex digit. That byte
  // must come out unchanged while the letters around it are upper-cased.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, "WILDCAT"},
      {"lower case", "gap\r\n", "GAP"},
      {"a trailing blank stays", "GAP \r\n", "GAP "},
      {"only the first line counts", "PCB\r\nQBBS\r\n", "PCB"},
      {"no line end", "Spitfire", "SPITFIRE"},
      {"only a to z change",
       "q\x84"
       "bbs-1\r\n",
       "Q\x84"
       "BBS-1"},
      {"an LF ends the line", "gap\nx\r\n", "GAP"},
  };
  for (const Case& c : cases) {
    // The folder is made anew for each case, since a board.txt left by another case would spoil
    // the one that needs no file, wherever it stands in the table.
    ScratchFolder folder;
    if (c.bytes) folder.Write("board.txt", *c.bytes);
    FakeDoor door;
    ReadBoardType(door.s);
    EXPECT_EQ(door.s.BBSType, c.bbsType) << c.what;
  }
}

TEST(BoardTypeFile, WhatIsNoOrdinaryFileCountsAsNoFile) {
  {
    ScratchFolder folder;
    fs::create_directory(folder.Path() / "Board.Txt");
    FakeDoor door;
    ReadBoardType(door.s);
    EXPECT_EQ(door.s.BBSType, "WILDCAT");
  }
  {
    ScratchFolder folder;
    // A FIFO without a writer blocks a plain open for reading, so a reader that opened it that way
    // would hang here. The assertion matters because a failed mkfifo would leave no file, which
    // gives WILDCAT as well and would prove nothing.
    ASSERT_EQ(mkfifo((folder.Path() / "BOARD.TXT").c_str(), 0600), 0);
    FakeDoor door;
    ReadBoardType(door.s);
    EXPECT_EQ(door.s.BBSType, "WILDCAT");
  }
  {
    ScratchFolder folder;
    folder.Write("setup-board", "qbbs\r\n");
    // The link's target is relative and so resolves from the folder the link is in. The kind of
    // file has to be judged through the link: a link to an ordinary file is read like the file
    // itself.
    fs::create_symlink("setup-board", folder.Path() / "board.txt");
    FakeDoor door;
    ReadBoardType(door.s);
    EXPECT_EQ(door.s.BBSType, "QBBS");
  }
}

// The files of one start-up, by name; the configuration file is "newsdawn.cfg".
using Files = std::map<std::string, std::string>;

const std::string kConfig = "Owl BBS\r\nDOOR.SYS\r\n";
const std::string kDoorSys = "COM0:\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nAnn\r\n";

// PORT3.TXT overrides port 3's number and interrupt with its two lines, whatever ends them.
TEST(PortFile, BothLinesWhateverTheirEnds) {
  // In the last form the CR follows the LF and so stands at the start of the next line; it must
  // not keep the 5 from being read as a number.
  for (const char* bytes : {"3\r\n5\r\n", "3\n5\n", "3\n5\r\n", "3\r\n5", "3\n\r5\n\r"}) {
    ScratchFolder folder;
    folder.Write("port3.txt", bytes);
    FakeDoor door;
    door.s.ComPort = "3";
    SelectPort(door.s);
    // PrintToString shows the CR and LF bytes as escapes, so a failure tells which form of line
    // end it was.
    EXPECT_EQ(door.s.ComPort, "3") << testing::PrintToString(bytes);
    EXPECT_EQ(door.s.PortNumber, 3) << testing::PrintToString(bytes);
    EXPECT_EQ(door.s.PortIrq, 5) << testing::PrintToString(bytes);
  }
}

TEST(StartedByABbs, StartUpFilesThatFailEndInTheErrorTrap) {
  struct Case {
    const char* what;
    Files files;
    std::string argument;
    // The cases pair 53 with a missing file, 76 with a missing directory or a drive letter, 64
    // with a wildcard, 62 with a file that ends too early and 13 with text where a number belongs.
    // Only 53 and 64 have a message of their own here.
    int number;
    std::string message;  // the trap's own line, if the number has one
    std::string detail;   // what the log line tells the sysop after the number and the time
  };
  // This is the C library's text for ENOENT, so the expected log lines depend on its wording.
  const std::string noFile = ": No such file or directory";
  const std::vector<Case> cases = {
      {"no configuration file", {}, "NEWSDAWN.CFG", 53, "File not found", "NEWSDAWN.CFG" + noFile},
      {"LOCAL with a trailing blank is a path", {}, "LOCAL ", 53, "File not found", "LOCAL " + noFile},
      {"a missing directory", {}, "NOWHERE\\NEWSDAWN.CFG", 76, "", "NOWHERE/NEWSDAWN.CFG" + noFile},
      {"a drive letter", {}, "C:\\DOORS\\NEWSDAWN.CFG", 76, "", "C:\\DOORS\\NEWSDAWN.CFG: a drive letter names nothing here"},
      {"a wildcard",
       {{"newsdawn.cfg", kConfig}},
       "NEWS*.CFG",
       64,
       "Bad file name specified",
       "NEWS*.CFG: a name holds a control character, * or ?"},
      {"a one-line configuration file",
       {{"newsdawn.cfg", "Owl BBS\r\n"}},
       "NEWSDAWN.CFG",
       62,
       "",
       "newsdawn.cfg: ends after 1 line, line 2 was wanted"},
      {"an empty configuration file",
       {{"newsdawn.cfg", ""}},
       "NEWSDAWN.CFG",
       62,
       "",
       "newsdawn.cfg: ends after 0 lines, line 1 was wanted"},
      {"a one-line configuration file with an LF end",
       {{"newsdawn.cfg", "Owl BBS\n"}},
       "NEWSDAWN.CFG",
       62,
       "",
       "newsdawn.cfg: ends after 1 line, line 2 was wanted"},
      {"an empty board-type file",
       {{"newsdawn.cfg", kConfig}, {"board.txt", ""}},
       "NEWSDAWN.CFG",
       62,
       "",
       "board.txt: ends after 0 lines, line 1 was wanted"},
      {"a board-type file starting with Ctrl-Z",
       {{"newsdawn.cfg", kConfig}, {"board.txt", "\x1aGAP\r\n"}},
       "NEWSDAWN.CFG",
       62,
       "",
       "board.txt: ends after 0 lines, line 1 was wanted"},
      {"no drop file",
       {{"newsdawn.cfg", kConfig}, {"board.txt", "GAP\r\n"}},
       "NEWSDAWN.CFG",
       53,
       "File not found",
       "DOOR.SYS" + noFile},
      {"a drop file on a DOS drive",
       {{"newsdawn.cfg", "Owl\r\nC:\\GAP\\DOOR.SYS\r\n"}, {"board.txt", "GAP\r\n"}, {"door.sys", kDoorSys}},
       "NEWSDAWN.CFG",
       76,
       "",
       "C:\\GAP\\DOOR.SYS: a drive letter names nothing here"},
      {"no PCBOARD.SYS",
       {{"newsdawn.cfg", "Owl\r\nPCBOARD.SYS\r\n"}, {"board.txt", "PCB\r\n"}},
       "NEWSDAWN.CFG",
       53,
       "File not found",
       "PCBOARD.SYS" + noFile},
      {"a short PCBOARD.SYS",
       {{"newsdawn.cfg", "Owl\r\nPCBOARD.SYS\r\n"},
        {"board.txt", "PCB\r\n"},
        {"pcboard.sys", std::string(127, ' ')}},
       "NEWSDAWN.CFG",
       62,
       "",
       "PCBOARD.SYS: 127 bytes, 128 were wanted"},
      {"a one-line DOOR.SYS",
       {{"newsdawn.cfg", "Owl\r\nDOOR.SYS\r\n"}, {"board.txt", "GAP\r\n"}, {"door.sys", "COM1:\n"}},
       "NEWSDAWN.CFG",
       62,
       "",
       "door.sys: ends after 1 line, line 20 was wanted"},
      {"a DOOR32.SYS whose minutes are no number",
       {{"newsdawn.cfg", "Owl\r\nDOOR32.SYS\r\n"},
        {"board.txt", "DOOR32\r\n"},
        {"door32.sys", "2\n5\n0\n\n\nAnn\n\n\nabc\n1\n"}},
       "NEWSDAWN.CFG",
       13,
       "",
       "door32.sys: line 9 (minutes) is \"abc\", not a number"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    for (const auto& [name, bytes] : c.files) folder.Write(name, bytes);
    FakeDoor door;
    RunSession(door.s, c.argument);

    // The lines are searched for as one block, so they must follow each other directly. For number
    // 62 the block is the notify line and "Error  62"; for 53 "File not found" comes first.
    const std::string trapLines = (c.message.empty() ? "" : c.message + "\n") +
                                  "Please notify SYSOP, Program failure in NEWSDAWN READER\n" + "Error  " +
                                  std::to_string(c.number) + "\n";
    const std::string screen = door.Screen();
    const auto at = screen.find(trapLines);
    // An assertion and not an expectation, because the position found is used to cut the screen
    // text below.
    ASSERT_NE(at, std::string::npos) << c.what << "\n" << screen;
    if (c.message.empty()) {
      // The line above the general ones is none of the trap's own messages.
      const std::string before = screen.substr(0, at);
      // The block would be found even with one of these messages printed above it, so their
      // absence from everything before it is checked separately.
      for (const char* own :
           {"File not found", "Bad file name specified", "Permission denied", "Comm Port"}) {
        EXPECT_EQ(before.find(own), std::string::npos) << c.what;
      }
    }
    // The whole log is compared, so a second line would fail the case. The date and time are
    // constants, which needs a clock that stands still.
    EXPECT_EQ(folder.Read(std::string(kErrorLogName)),
              "NEWSDAWN READER ERROR " + std::to_string(c.number) + " on 03-05-1994 at 14:07:09: " + c.detail + "\r\n")
        << c.what;
    EXPECT_EQ(door.s.ExitReason, ExitError) << c.what;
    // The trap's lines belong on the console only: no port may be opened and the caller may
    // receive nothing.
    EXPECT_EQ(door.caller.opened, 0) << c.what;
    EXPECT_EQ(door.caller.received, "") << c.what;
    // Nothing was created but the error log.
    const auto entries = std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator());
    // With two start-up files, for example, three entries are expected. The cast keeps the
    // comparison between signed numbers, as std::distance gives one.
    EXPECT_EQ(entries, static_cast<long>(c.files.size()) + 1) << c.what;
  }
}

}  // namespace
}  // namespace nd
