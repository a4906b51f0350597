// The text-line rule as the door reads every text file, the end of the file, and which names count as
// an ordinary file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/base/TextFile.h"
#include "fixtures/bbs/ScratchFolder.h"
#include "fixtures/bbs/ThrownNumber.h"
#include "fixtures/bbs/Unprivileged.h"

namespace nd {
namespace {

using test::AsUnprivileged;
using test::ScratchFolder;
using test::ThrownNumber;
namespace fs = std::filesystem;

// Every line the file gives, then checks that it has ended and that one more line is 62.
std::vector<std::string> AllLines(const std::string& name) {
  TextReader file = OpenTextFile(name);
  std::vector<std::string> lines;
  while (!file.AtEnd()) lines.push_back(file.ReadLine());
  EXPECT_EQ(ThrownNumber([&] { file.ReadLine(); }), 62);
  return lines;
}

TEST(TextReader, TheTextLineRule) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"CR LF ends lines", "A\r\nB\r\n", {"A", "B"}},
      {"the last line needs no line end", "A\r\nB", {"A", "B"}},
      {"CR alone ends a line", "A\rB", {"A", "B"}},
      {"an empty line between", "A\r\n\r\nB\r\n", {"A", "", "B"}},
      {"two CRs make an empty line", "A\r\rB", {"A", "", "B"}},
      {"LF alone ends lines", "A\nB\n", {"A", "B"}},
      {"LF ends the last line too", "A\nB", {"A", "B"}},
      {"an empty line between LF ends", "A\n\nB\n", {"A", "", "B"}},
      {"LF CR is one line end", "A\n\rB\rC", {"A", "B", "C"}},
      {"an LF after a CR LF pair ends an empty line", "A\r\n\nB", {"A", "", "B"}},
      {"CR LF, LF and CR mixed in one file", "A\r\nB\nC\rD\r\n\nE", {"A", "B", "C", "D", "", "E"}},
      {"Ctrl-Z and NUL in an LF file", "A\0\nB\n\x1a" "C\n"s, {"A", "B"}},
      {"blanks, commas and quotes stay", "  Smith, \"J\"  \r\n", {"  Smith, \"J\"  "}},
      {"NUL bytes are dropped", "A\0B\r\n\0\r\n"s, {"AB", ""}},
      {"Ctrl-Z ends the file", "A\r\nB\x1a" "C\r\nD\r\n", {"A", "B"}},
      {"Ctrl-Z right after a line end", "A\r\n\x1a" "B\r\n", {"A"}},
      {"Ctrl-Z first: no line at all", "\x1a" "A\r\n", {}},
      {"an empty file has no line", "", {}},
      {"one line end is one empty line", "\r\n", {""}},
      {"code page 437 bytes pass unchanged", "\xc9\xcd\xbb\xb0\r\n", {"\xc9\xcd\xbb\xb0"}},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    folder.Write("t.txt", c.bytes);
    EXPECT_EQ(AllLines("T.TXT"), c.lines) << c.what;
  }
}

TEST(TextReader, LineEndsSplitAcrossReadsAreStillOneLineEnd) {
  ScratchFolder folder;
  // Reads go in large blocks; put the pairs, and an LF alone, across every likely boundary.
  for (std::size_t length : {4095u, 8191u, 65535u, 65536u}) {
    const std::string text(length, 'x');
    folder.Write("t.txt", text + "\r\nB\r\n");
    EXPECT_EQ(AllLines("t.txt"), (std::vector<std::string>{text, "B"})) << length;
    folder.Write("t.txt", text + "\n\rB\r\n");
    EXPECT_EQ(AllLines("t.txt"), (std::vector<std::string>{text, "B"})) << length;
    folder.Write("t.txt", text + "\nB\n");
    EXPECT_EQ(AllLines("t.txt"), (std::vector<std::string>{text, "B"})) << length;
  }
}

// The reader's buffer is sized from the file when it is opened: a file that has grown since, or one
// that says it is empty, still gives every byte it holds, across as many reads as that takes.
TEST(TextReader, AFileLargerThanItWasWhenOpenedIsReadToItsEnd) {
  ScratchFolder folder;
  const std::string grown(3000, 'g');
  for (const std::string first : {"", "A\r\n", "AB"}) {
    folder.Write("grow.txt", first);
    TextReader file = OpenTextFile("GROW.TXT");
    folder.Write("grow.txt", first + "C\r" + grown + "\r\nEND");
    std::vector<std::string> lines;
    while (!file.AtEnd()) lines.push_back(file.ReadLine());
    const std::vector<std::string> expected =
        first.empty() ? std::vector<std::string>{"C", grown, "END"}
        : first == "AB" ? std::vector<std::string>{"ABC", grown, "END"}
                        : std::vector<std::string>{"A", "C", grown, "END"};
    EXPECT_EQ(lines, expected) << '"' << first << '"';
  }
}

TEST(TextReader, AVeryLongLineIsReadWhole) {
  ScratchFolder folder;
  const std::string line(20'000'000, '=');
  folder.Write("long.nws", line + "\r\nEND");
  EXPECT_EQ(AllLines("LONG.NWS"), (std::vector<std::string>{line, "END"}));
  folder.Write("long.nws", line + "\n" + line + "\nEND");
  EXPECT_EQ(AllLines("LONG.NWS"), (std::vector<std::string>{line, line, "END"}));
  // Sized ahead to its own LF, not to the next line's end.
  EXPECT_LT(OpenTextFile("LONG.NWS").ReadLine().capacity(), 2 * line.size());
}

// The look-ahead that sizes a long line counts only the bytes the line will hold: a zero-filled (here
// sparse) tail is dropped by the reader and must not be reserved for.
TEST(TextReader, ALongLineBeforeAZeroFilledTailReservesOnlyItsText) {
  ScratchFolder folder;
  const std::string text(1'500'000, 'z');
  folder.Write("sparse.nws", text);
  // Growing the file fills it with zeros up to 67,108,864 bytes, of which only the first 1,500,000
  // are text.
  fs::resize_file(folder.Path() / "sparse.nws", 64ull * 1024 * 1024);
  TextReader file = OpenTextFile("SPARSE.NWS");
  const std::string line = file.ReadLine();
  EXPECT_EQ(line, text);
  // The limit is 3,000,000 bytes, which leaves room for ordinary string growth but not for a
  // reservation made from the file's size.
  EXPECT_LT(line.capacity(), 2 * text.size());
  // The zeros give no line of their own, so the end must be reported although millions of bytes
  // follow the text.
  EXPECT_TRUE(file.AtEnd());
}

TEST(TextFile, OpeningFailures) {
  ScratchFolder folder;
  fs::create_directory(folder.Path() / "dir.txt");
  // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
  // here does. A plain open would hang the test.
  ASSERT_EQ(mkfifo((folder.Path() / "fifo.txt").c_str(), 0600), 0);
  EXPECT_EQ(ThrownNumber([] { OpenTextFile("MISSING.TXT"); }), 53);
  // A failed open must not leave a new, empty file behind.
  EXPECT_FALSE(folder.Exists("MISSING.TXT"));
  // The backslash parts folder from file, and a missing folder has its own number, 76, apart from
  // the 53 for a missing file.
  EXPECT_EQ(ThrownNumber([] { OpenTextFile("NOWHERE\\MISSING.TXT"); }), 76);
  EXPECT_EQ(ThrownNumber([] { OpenTextFile("DIR.TXT"); }), 75);
  EXPECT_EQ(ThrownNumber([] { OpenTextFile("FIFO.TXT"); }), 75);  // refused, not waited on
  EXPECT_EQ(ThrownNumber([] { OpenTextFile("*.TXT"); }), 64);
}

TEST(TextFile, AFileThatMayNotBeReadIsPermissionDenied) {
  ScratchFolder folder;
  folder.Write("locked.txt", "x\r\n");
  chmod((folder.Path() / "locked.txt").c_str(), 0);
  // Mode 0 does not stop root from reading, so the open has to run without those rights for the
  // refusal to show.
  EXPECT_EQ(AsUnprivileged([] { return ThrownNumber([] { OpenTextFile("LOCKED.TXT"); }); }), 70);
}

TEST(TextFile, OnlyARegularFileIsAnOrdinaryFile) {
  ScratchFolder folder;
  folder.Write("board.txt", "GAP\r\n");
  fs::create_directory(folder.Path() / "dir.txt");
  ASSERT_EQ(mkfifo((folder.Path() / "fifo.txt").c_str(), 0600), 0);
  // The link targets are relative, so they resolve inside the scratch folder. Links are judged by
  // what they lead to: a regular file counts, a folder or nothing does not.
  fs::create_symlink("board.txt", folder.Path() / "link.txt");
  fs::create_symlink("nothing.txt", folder.Path() / "dangling.txt");
  fs::create_symlink("dir.txt", folder.Path() / "dirlink.txt");

  EXPECT_TRUE(IsOrdinaryFile("BOARD.TXT"));
  EXPECT_TRUE(IsOrdinaryFile("LINK.TXT"));
  EXPECT_FALSE(IsOrdinaryFile("DIR.TXT"));
  EXPECT_FALSE(IsOrdinaryFile("DIRLINK.TXT"));
  EXPECT_FALSE(IsOrdinaryFile("FIFO.TXT"));
  EXPECT_FALSE(IsOrdinaryFile("/dev/null"));
  EXPECT_FALSE(IsOrdinaryFile("DANGLING.TXT"));
  EXPECT_FALSE(IsOrdinaryFile("MISSING.TXT"));
  EXPECT_FALSE(IsOrdinaryFile("NOWHERE\\BOARD.TXT"));
  // BOARD.TXT does exist here, so it is the drive prefix alone that makes the answer false.
  EXPECT_FALSE(IsOrdinaryFile("C:BOARD.TXT"));
}

}  // namespace
}  // namespace nd
