// What a caller has seen, kept between calls: the file per caller, two nodes writing at once, names
// that would be paths, and files or folders the door cannot use.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "door/screens/SeenStories.h"
#include "fixtures/bbs/ScratchFolder.h"
#include "fixtures/bbs/Unprivileged.h"

namespace nd {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// The function from Taker() holds a pointer to this object, so a Complaints has to be declared
// before the SeenStories it is given to and outlive it. Each entry is the number, a blank and the
// detail, which lets a test count complaints as well as search their text.
struct Complaints {
  SeenStories::Complaint Taker() {
    return [this](int number, const std::string& detail) { said.push_back(std::to_string(number) + " " + detail); };
  }
  std::vector<std::string> said;
};

// Directory iteration has no defined order, so the names are sorted before tests compare them.
// ".lock" then comes first, since a dot sorts before the digits and letters of the other names.
std::vector<std::string> FolderNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kCallersFolder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SeenStories, ASecondCallKnowsWhatTheFirstOpened) {
  ScratchFolder folder;
  Complaints complaints;
  {
    SeenStories first(kCallersFolder, "Ada Lovelace", complaints.Taker());
    first.Add(7);
    first.Add(9);
    // The repeated 7 must neither add a second line nor move the story behind 9; the file read
    // further down shows 7, then 9.
    first.Add(7);
  }
  // The same caller whatever the host makes of the name's case and blanks.
  SeenStories second(kCallersFolder, " ADA LOVELACE ", complaints.Taker());
  EXPECT_TRUE(second.Seen(7));
  EXPECT_TRUE(second.Seen(9));
  EXPECT_FALSE(second.Seen(8));
  SeenStories other(kCallersFolder, "Charles Babbage", complaints.Taker());
  EXPECT_FALSE(other.Seen(7));
  // Charles Babbage was only asked about, never added to, so he has no file. The three spellings
  // of Ada's name used here and above all lead to the same one.
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{".lock", SeenStories::FileNameFor(" ada lovelace")}));
  EXPECT_EQ(folder.Read(std::string(kCallersFolder) + "/" + SeenStories::FileNameFor("ADA LOVELACE")),
            "newsdawn seen stories 1\n0000000000000007\n0000000000000009\n");
  EXPECT_TRUE(complaints.said.empty());
  // The name of a caller's file never changes between versions, or every caller would start afresh.
  EXPECT_EQ(SeenStories::FileNameFor("sysop "), "44bbcc3252247a71");
}

TEST(SeenStories, TheSameCallerOnTwoNodesAtOnceKeepsBothNodesStories) {
  ScratchFolder folder;
  Complaints complaints;
  SeenStories node1(kCallersFolder, "Ada", complaints.Taker());
  SeenStories node2(kCallersFolder, "Ada", complaints.Taker());
  node1.Add(1);
  node2.Add(2);  // node 2 read the file before node 1 wrote: its write merges, not overwrites
  node1.Add(3);
  // node1 and node2 are still alive here, so this passes only if Add itself puts the story in the
  // file and does not leave that to the destructor.
  SeenStories next(kCallersFolder, "Ada", complaints.Taker());
  for (const std::uint64_t story : {1, 2, 3}) EXPECT_TRUE(next.Seen(story)) << story;
  EXPECT_TRUE(complaints.said.empty());
}

TEST(SeenStories, TwoProcessesWritingAtTheSameTimeLoseNothing) {
  ScratchFolder folder;
  constexpr std::uint64_t kEach = 100;
  std::vector<pid_t> nodes;
  for (std::uint64_t node = 0; node < 2; ++node) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // In the child a complaint ends the process with status 1, which the parent sees through
      // waitpid. Both ways out use _exit, so the child never returns into the test runner or runs
      // the parent's exit handlers.
      SeenStories seen(kCallersFolder, "Ada", [](int, const std::string&) { _exit(1); });
      // The two children write 0 to 99 and 1000 to 1099. The ranges don't overlap, so a story lost
      // by either one shows up as a missing number of its own.
      for (std::uint64_t story = 0; story < kEach; ++story) seen.Add(node * 1000 + story);
      _exit(0);
    }
    nodes.push_back(child);
  }
  // Both children have to be finished before the file is read, or a story not yet written would
  // look like a lost one.
  for (const pid_t child : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Complaints complaints;
  SeenStories next(kCallersFolder, "Ada", complaints.Taker());
  for (std::uint64_t node = 0; node < 2; ++node) {
    for (std::uint64_t story = 0; story < kEach; ++story)
      EXPECT_TRUE(next.Seen(node * 1000 + story)) << node << " " << story;
  }
}

TEST(SeenStories, OnlyTheNewestAreKept) {
  ScratchFolder folder;
  Complaints complaints;
  fs::create_directory(kCallersFolder);
  std::string full = "newsdawn seen stories 1\n";
  // The file is filled to exactly kKept entries, oldest first, so each story added later must push
  // one out.
  for (std::uint64_t story = 1; story <= SeenStories::kKept; ++story) {
    // Sixteen hex digits, the line feed and the terminating zero make 18.
    char entry[18];
    std::snprintf(entry, sizeof entry, "%016llx\n", static_cast<unsigned long long>(story));
    full += entry;
  }
  folder.Write(std::string(kCallersFolder) + "/" + SeenStories::FileNameFor("ADA"), full);
  {
    SeenStories seen(kCallersFolder, "Ada", complaints.Taker());
    // Story 1 is there before anything is added, which shows that a full file is read whole and
    // that the additions are what remove it.
    EXPECT_TRUE(seen.Seen(1));
    seen.Add(SeenStories::kKept + 1);
    seen.Add(SeenStories::kKept + 2);
  }
  SeenStories next(kCallersFolder, "Ada", complaints.Taker());
  // Two additions to a full file cost the two oldest entries, 1 and 2; story 3 is now the oldest
  // one kept.
  EXPECT_FALSE(next.Seen(1));
  EXPECT_FALSE(next.Seen(2));
  EXPECT_TRUE(next.Seen(3));
  EXPECT_TRUE(next.Seen(SeenStories::kKept + 2));
}

TEST(SeenStories, NamesThatWouldBePathsStayHashesInTheFolder) {
  ScratchFolder folder;
  Complaints complaints;
  // The explicit length of 8 keeps the zero byte and what follows it in the name; without it the
  // string would end after the x.
  const std::vector<std::string> names = {"../../etc/passwd", "a/b", "..", std::string("x\0\r\n\x1b[2J", 8),
                                          std::string(4096, 'N')};
  for (const auto& name : names) SeenStories(kCallersFolder, name, complaints.Taker()).Add(5);
  SeenStories(kCallersFolder, "", complaints.Taker()).Add(5);  // nobody known: nothing written
  SeenStories(kCallersFolder, "   ", complaints.Taker()).Add(5);
  const std::vector<std::string> inFolder = FolderNames();
  // Five names give five files, plus ".lock". The exact count also shows that no two of these
  // names share a file and that the blank names made none.
  EXPECT_EQ(inFolder.size(), names.size() + 1);
  for (const auto& name : inFolder) {
    if (name == ".lock") continue;
    EXPECT_EQ(name.size(), 16u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << "nothing beside callers/";
  EXPECT_TRUE(complaints.said.empty());
}

TEST(SeenStories, ADamagedFileIsNothingSeenOnceLoggedAndWrittenAnew) {
  // In turn: no header, digits that aren't hex, a last line without its line feed, an upper-case
  // digit, and a long file without a header.
  const std::vector<std::string> damaged = {"garbage", "newsdawn seen stories 1\n00000000000000zz\n",
                                            "newsdawn seen stories 1\n0000000000000007",
                                            "newsdawn seen stories 1\n000000000000000A\n", std::string(100'000, '0')};
  for (const auto& text : damaged) {
    ScratchFolder folder;
    fs::create_directory(kCallersFolder);
    const std::string name = std::string(kCallersFolder) + "/" + SeenStories::FileNameFor("ADA");
    folder.Write(name, text);
    Complaints complaints;
    SeenStories seen(kCallersFolder, "Ada", complaints.Taker());
    // The entry for 7 in the cut-off file could still be made out, yet one bad line makes the
    // whole file count as nothing seen.
    EXPECT_FALSE(seen.Seen(7)) << text.substr(0, 40);
    ASSERT_EQ(complaints.said.size(), 1u) << text.substr(0, 40);
    EXPECT_NE(complaints.said[0].find(name + ": damaged, read as nothing seen"), std::string::npos)
        << complaints.said[0];
    seen.Add(8);
    // The new file holds only the header and story 8; nothing of the damaged text is carried over.
    EXPECT_EQ(folder.Read(name), "newsdawn seen stories 1\n0000000000000008\n");
    EXPECT_EQ(complaints.said.size(), 1u);
  }
}

TEST(SeenStories, AFolderTheDoorCannotWriteCostsOneLogLineNotTheCall) {
  ScratchFolder folder;
  Complaints complaints;
  // The first call's reading is there to be kept; the folder is then made read-only.
  SeenStories(kCallersFolder, "Ada", complaints.Taker()).Add(1);
  // The caller's file stays readable in a folder without write permission, so reading works while
  // writing fails.
  ASSERT_EQ(chmod(std::string(kCallersFolder).c_str(), 0555), 0);
  const int result = test::AsUnprivileged([] {
    Complaints inChild;
    SeenStories seen(kCallersFolder, "Ada", inChild.Taker());
    seen.Add(2);
    // A second failing write is needed to show that the complaint is not repeated.
    seen.Add(3);
    // Read as before, remembered for this call, one complaint however many writes failed.
    const bool ok = seen.Seen(1) && seen.Seen(2) && seen.Seen(3) && inChild.said.size() == 1 &&
                    inChild.said[0].find("Permission denied, what this call opened is not kept") != std::string::npos;
    return ok ? 0 : 1;
  });
  chmod(std::string(kCallersFolder).c_str(), 0755);
  EXPECT_EQ(result, 0);
  // A fresh object knows only what reached the disk: story 1 from before, but not story 2, which
  // was remembered just for the call that opened it.
  SeenStories after(kCallersFolder, "Ada", complaints.Taker());
  EXPECT_TRUE(after.Seen(1));
  EXPECT_FALSE(after.Seen(2));
}

TEST(SeenStories, ADoorFolderWhereCallersCannotBeMadeCostsOneLogLine) {
  ScratchFolder folder;
  const int result = test::AsUnprivileged([] {
    // Status 2 tells a failed chmod, where the test could not be set up, from status 1, where
    // SeenStories did something else than expected.
    if (chmod(".", 0555) != 0) return 2;
    Complaints complaints;
    SeenStories seen(kCallersFolder, "Ada", complaints.Taker());
    seen.Add(1);
    seen.Add(2);
    const bool ok = seen.Seen(1) && seen.Seen(2) && complaints.said.size() == 1 &&
                    complaints.said[0].find("callers: Permission denied") != std::string::npos;
    // The mode is put back before the result is returned, whether or not the checks held.
    chmod(".", 0755);
    return ok ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(folder.Exists(std::string(kCallersFolder)));
}

}  // namespace
}  // namespace nd
