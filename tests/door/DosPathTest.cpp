// DOS-style names on Linux: case-insensitive components, backslashes, what cannot be honoured (drive
// letters), unacceptable names, and which entry wins among names that differ only in case.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/base/DosPath.h"
#include "door/session/ErrorTrap.h"
#include "fixtures/bbs/ScratchFolder.h"
#include "fixtures/bbs/ThrownNumber.h"
#include "fixtures/bbs/Unprivileged.h"

namespace nd {
namespace {

using test::AsUnprivileged;
using test::ScratchFolder;
using test::ThrownNumber;
namespace fs = std::filesystem;

TEST(DosPath, NamesMatchTheRealEntriesWhateverTheirCase) {
  ScratchFolder folder;
  fs::create_directories(folder.Path() / "Doors" / "NewsDawn");
  folder.Write("Doors/NewsDawn/newsdawn.cfg", "x");
  folder.Write("board.txt", "x");
  folder.Write("HEADLINE.NWS", "x");

  EXPECT_EQ(ResolveDosPath("BOARD.TXT"), "board.txt");
  EXPECT_EQ(ResolveDosPath("headline.nws"), "HEADLINE.NWS");
  EXPECT_EQ(ResolveDosPath("board.txt"), "board.txt");
  EXPECT_EQ(ResolveDosPath("DOORS/NEWSDAWN/NEWSDAWN.CFG"), "Doors/NewsDawn/newsdawn.cfg");
  EXPECT_EQ(ResolveDosPath("DOORS\\NEWSDAWN\\NEWSDAWN.CFG"), "Doors/NewsDawn/newsdawn.cfg");
  EXPECT_EQ(ResolveDosPath("doors\\\\newsdawn//NewsDawn.Cfg"), "Doors/NewsDawn/newsdawn.cfg");
  EXPECT_EQ(ResolveDosPath("./DOORS/../BOARD.TXT"), "./Doors/../board.txt");

  // The whole absolute path upper-cased, as a BBS passes the argument, slashes or backslashes.
  const std::string real = (folder.Path() / "Doors/NewsDawn/newsdawn.cfg").string();
  EXPECT_EQ(ResolveDosPath(test::UpperCased(real)), real);
  std::string dos = test::UpperCased(real);
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(ResolveDosPath(dos), real);
}

TEST(DosPath, AMissingLastComponentKeepsItsNameAsWritten) {
  ScratchFolder folder;
  fs::create_directory(folder.Path() / "logs");
  EXPECT_EQ(ResolveDosPath("NEWSDAWN.Err"), "NEWSDAWN.Err");
  EXPECT_EQ(ResolveDosPath("LOGS\\NEWSDAWN.Err"), "logs/NEWSDAWN.Err");
}

TEST(DosPath, AmongCaseVariantsTheExactNameWinsThenTheFirstInByteOrder) {
  ScratchFolder folder;
  for (const char* name : {"abc.txt", "Abc.txt", "ABC.TXT", "aBC.txt"}) folder.Write(name, name);
  EXPECT_EQ(ResolveDosPath("Abc.txt"), "Abc.txt");
  EXPECT_EQ(ResolveDosPath("abc.txt"), "abc.txt");
  EXPECT_EQ(ResolveDosPath("ABC.TXT"), "ABC.TXT");
  EXPECT_EQ(ResolveDosPath("abC.TXT"), "ABC.TXT");  // no exact match: "ABC.TXT" < "Abc.txt" < ...
  EXPECT_EQ(ResolveDosPath("abC.txt"), "ABC.TXT");
}

TEST(DosPath, OnlyTheLettersAToZIgnoreCase) {
  ScratchFolder folder;
  folder.Write("\x84gyptian.nws", "x");  // a code page 437 letter has no case here
  EXPECT_EQ(ResolveDosPath("\x84GYPTIAN.NWS"), "\x84gyptian.nws");
  EXPECT_EQ(ResolveDosPath("\x8eGYPTIAN.NWS"), "\x8eGYPTIAN.NWS");
}

TEST(DosPath, NamesThatCannotBeHonouredAreFailures) {
  ScratchFolder folder;
  fs::create_directory(folder.Path() / "wildcat");
  folder.Write("wildcat/callinfo.bbs", "x");
  folder.Write("plain.txt", "x");
  fs::create_directory_symlink(folder.Path() / "wildcat", folder.Path() / "Linked");
  EXPECT_EQ(ResolveDosPath("LINKED\\CALLINFO.BBS"), "Linked/callinfo.bbs");

  struct Case {
    std::string path;
    int number;
  };
  const Case cases[] = {
      {"C:\\WILDCAT\\CALLINFO.BBS", 76},  // no drive letters on this system, and no guessing
      {"c:callinfo.bbs", 76},
      {"NOWHERE\\CALLINFO.BBS", 76},
      {"WILDCAT\\NOWHERE\\CALLINFO.BBS", 76},
      {"PLAIN.TXT\\CALLINFO.BBS", 76},  // a file where a directory is wanted
      {"WILDCAT\\*.BBS", 64},
      {"WILDCAT\\CALLINFO.BB?", 64},
      {"*\\CALLINFO.BBS", 64},
      {"CALL\x01INFO.BBS", 64},
      {"CALLINFO.BBS\t", 64},
      {std::string(300, 'A'), 64},
      {[] {  // every component harmless, but together longer than any path the system takes
         std::string path;
         for (int i = 0; i < 200'000; ++i) path += "./";
         return path + "plain.txt";
       }(),
       64},
      {"", 64},
      {"\\\\", 64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThrownNumber([&] { ResolveDosPath(c.path); }), c.number) << c.path;
  }
}

TEST(DosPath, ADirectoryThatMayNotBeSearchedIsPermissionDenied) {
  ScratchFolder folder;
  fs::create_directory(folder.Path() / "locked");
  folder.Write("locked/file.txt", "x");
  chmod((folder.Path() / "locked").c_str(), 0);
  EXPECT_EQ(AsUnprivileged([] { return ThrownNumber([] { ResolveDosPath("LOCKED\\FILE.TXT"); }); }), 70);
  chmod((folder.Path() / "locked").c_str(), 0700);
}

TEST(DosPath, TheErrorLogGrowsAnExistingFileWrittenInAnotherCase) {
  ScratchFolder folder;
  folder.Write("newsdawn.err", "NEWSDAWN READER ERROR 53 on 03-05-1994 at 14:07:09\r\n");
  ASSERT_TRUE(AppendErrorLog("second\r\n"));
  EXPECT_EQ(folder.Read("newsdawn.err"), "NEWSDAWN READER ERROR 53 on 03-05-1994 at 14:07:09\r\nsecond\r\n");
  EXPECT_FALSE(folder.Exists("NEWSDAWN.Err"));
}

// A path in the detail comes from a drop file or a command line and may hold anything: it never starts
// a line of its own in the log, and a huge one does not make a huge line.
TEST(DosPath, AFailuresDetailStaysOnItsOneLogLine) {
  const WallTime when{1994, 3, 5, 14, 7, 9};
  const std::string head = "NEWSDAWN READER ERROR 53 on 03-05-1994 at 14:07:09";
  EXPECT_EQ(ErrorLogLine("NEWSDAWN READER", 53, when), head + "\r\n");
  EXPECT_EQ(ErrorLogLine("NEWSDAWN READER", 53, when, "A\r\nNEWSDAWN READER ERROR 7\x1b[2J\x7f\xe9: gone"),
            head + ": A??NEWSDAWN READER ERROR 7?[2J?\xe9: gone\r\n");
  // C1 controls as bytes and in UTF-8; other UTF-8 characters, even those with bytes in 0x80 to 0x9F,
  // and the high half of other text stay.
  const struct {
    std::string detail, logged;
  } c1Cases[] = {
      {"/srv/\xc2\x9b" "2J/x", "/srv/?2J/x"},
      {"a\x9b" "2J\x85z\x80", "a?2J?z?"},
      {"\xc2\x80\xc2\x9f\xc2\xa0", "??\xc2\xa0"},
      {"\xc4\x80 \xe2\x82\xac \xf0\x9f\x98\x80 \xc3\xa9", "\xc4\x80 \xe2\x82\xac \xf0\x9f\x98\x80 \xc3\xa9"},
      {"\xe0\x82\x9b \xc2", "\xe0?? \xc2"},  // an overlong form of a C1 control; a cut character
      {"M\xfcller \xa0\xff", "M\xfcller \xa0\xff"},
  };
  for (const auto& c : c1Cases) {
    EXPECT_EQ(ErrorLogLine("NEWSDAWN READER", 53, when, c.detail), head + ": " + c.logged + "\r\n") << c.detail;
  }
  const std::string huge(5000, 'x');
  EXPECT_EQ(ErrorLogLine("NEWSDAWN READER", 53, when, huge), head + ": " + huge.substr(0, kMaxLogDetail) + "...\r\n");
}

// Where a name cannot be honoured, the detail shows how far the path was found in the real entries'
// spelling and the rest as it was asked for.
TEST(DosPath, AFailureSaysHowFarThePathWasFound) {
  ScratchFolder folder;
  fs::create_directories(folder.Path() / "Srv/Bbs");
  folder.Write("Srv/Bbs/file", "");
  auto detail = [](const std::string& path) {
    try {
      ResolveDosPath(path);
    } catch (const DoorFailure& failure) {
      return failure.detail;
    }
    return std::string("resolved");
  };
  EXPECT_EQ(detail("SRV/BBS/NODE9/DOOR32.SYS"), "Srv/Bbs/NODE9/DOOR32.SYS: No such file or directory");
  EXPECT_EQ(detail("SRV\\BBS\\FILE\\DOOR32.SYS"), "Srv/Bbs/file/DOOR32.SYS: Not a directory");
  EXPECT_EQ(detail("D:\\NODE1\\DOOR.SYS"), "D:\\NODE1\\DOOR.SYS: a drive letter names nothing here");
}

}  // namespace
}  // namespace nd
