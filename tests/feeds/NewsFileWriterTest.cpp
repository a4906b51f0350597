#include "feeds/board/NewsFileWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shared/UniqueFd.h"

namespace nd::feeds {
namespace {

class NewsFileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/newsdawn-writer-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
};

TEST_F(NewsFileWriter, ReplacesWholeAndLeavesNoTemporaryFile) {
  EXPECT_EQ(ReplaceFile(dir_, "news.nws", "new\r\n"), "");
  EXPECT_EQ(Read("news.nws"), "new\r\n");
  chmod((dir_ / "news.nws").c_str(), 0604);
  EXPECT_EQ(ReplaceFile(dir_, "news.nws", "newer\r\n"), "");
  EXPECT_EQ(Read("news.nws"), "newer\r\n");
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "news.nws").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

// A file already holding the text needs no writing; anything else does.
TEST_F(NewsFileWriter, HoldsAlreadyOnlyTheSameBytesInAnOrdinaryFile) {
  ASSERT_EQ(ReplaceFile(dir_, "news.nws", "story\r\n"), "");
  std::filesystem::create_symlink(dir_ / "news.nws", dir_ / "link.nws");
  ASSERT_EQ(mkfifo((dir_ / "fifo.nws").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string bytes;
    bool holds;
  };
  const Case cases[] = {
      {"news.nws", "story\r\n", true},        {"news.nws", "storm\r\n", false}, {"news.nws", "story", false},
      {"news.nws", "story\r\n\r\n", false}, {"news.nws", "", false},            {"link.nws", "story\r\n", false},
      {"fifo.nws", "", false},                {"none.nws", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldsAlready(dir_, c.name, c.bytes), c.holds) << c.name << " " << c.bytes;
  const std::string big(200 * 1024, 'x');  // read in several pieces
  ASSERT_EQ(ReplaceFile(dir_, "big.nws", big), "");
  EXPECT_TRUE(HoldsAlready(dir_, "big.nws", big));
  EXPECT_FALSE(HoldsAlready(dir_, "big.nws", big.substr(0, big.size() - 1) + "y"));
}

// Only the old ordinary file's own permission bits pass to the new one: no set-id or sticky bit, and
// nothing of what a symbolic link of that name leads to (the link itself is replaced).
TEST_F(NewsFileWriter, KeepsOnlyTheOldFilesOwnPermissionBits) {
  auto mode = [&](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(lstat((dir_ / name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  };
  const mode_t mask = umask(0);
  umask(mask);
  struct Case {
    mode_t old;
    mode_t expected;
  };
  for (const Case c : {Case{04755, 0755}, Case{02750, 0750}, Case{01666, 0666}, Case{06777, 0777}, Case{0640, 0640}}) {
    ASSERT_EQ(ReplaceFile(dir_, "news.nws", "old\r\n"), "");
    ASSERT_EQ(chmod((dir_ / "news.nws").c_str(), c.old), 0);
    ASSERT_EQ(ReplaceFile(dir_, "news.nws", "new\r\n"), "");
    EXPECT_EQ(mode("news.nws"), c.expected) << std::oct << c.old;
  }
  const std::filesystem::path setuid = dir_ / "program";
  std::ofstream(setuid) << "#!/bin/sh\n";
  ASSERT_EQ(chmod(setuid.c_str(), 04755), 0);
  std::filesystem::create_symlink(setuid, dir_ / "newsdawn-feeds.articles");
  ASSERT_EQ(ReplaceFileAsWritten(dir_, "newsdawn-feeds.articles", [](const TextOut& out) { out("cache\n"); }), "");
  EXPECT_EQ(mode("newsdawn-feeds.articles"), 0666 & ~mask);
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "newsdawn-feeds.articles"));
  EXPECT_EQ(mode("program"), 04755u);
  EXPECT_EQ(Read("program"), "#!/bin/sh\n");
}

// A text made in pieces of every size arrives whole and in order.
TEST_F(NewsFileWriter, WritesAFileAsItIsMade) {
  std::string expected;
  ASSERT_EQ(ReplaceFileAsWritten(dir_, "big.nws", [&](const TextOut& out) {
              for (std::size_t n = 0; n < 150; ++n) {
                const std::string piece(n * 997 % 70'000, static_cast<char>('a' + n % 26));
                expected += piece;
                out(piece);
              }
            }), "");
  EXPECT_TRUE(Read("big.nws") == expected);
}

// A door paging the old file while it is replaced keeps reading the old bytes, all of them: the new
// file is another inode put in the old one's place, never the old one rewritten or cut short.
TEST_F(NewsFileWriter, AReaderOfTheOldFileKeepsItsBytes) {
  const std::string old(100'000, 'o');
  ASSERT_EQ(ReplaceFile(dir_, "news.nws", old), "");
  const UniqueFd reader(open((dir_ / "news.nws").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(reader.Valid());
  struct stat before {};
  ASSERT_EQ(fstat(reader.Get(), &before), 0);

  ASSERT_EQ(ReplaceFile(dir_, "news.nws", "new\r\n"), "");
  std::string seen(old.size() + 1, '\0');
  const ssize_t n = pread(reader.Get(), seen.data(), seen.size(), 0);
  ASSERT_EQ(n, static_cast<ssize_t>(old.size()));
  seen.resize(static_cast<std::size_t>(n));
  EXPECT_TRUE(seen == old);
  struct stat now {};
  struct stat held {};
  ASSERT_EQ(stat((dir_ / "news.nws").c_str(), &now), 0);
  ASSERT_EQ(fstat(reader.Get(), &held), 0);
  EXPECT_NE(now.st_ino, before.st_ino);
  EXPECT_EQ(held.st_nlink, 0u);  // the old file has no name left: it goes with its last reader
  EXPECT_EQ(Read("news.nws"), "new\r\n");
}

TEST_F(NewsFileWriter, AFailureLeavesTheOldFile) {
  EXPECT_EQ(ReplaceFile(dir_, "news.nws", "old\r\n"), "");
  std::filesystem::create_directory(dir_ / "sub.nws");
  std::filesystem::create_directory(dir_ / "sub.nws" / "x");
  EXPECT_NE(ReplaceFile(dir_, "sub.nws", "text"), "");  // rename over a non-empty folder fails
  EXPECT_NE(ReplaceFile(dir_ / "missing", "news.nws", "text"), "");
  EXPECT_EQ(Read("news.nws"), "old\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

TEST_F(NewsFileWriter, NameMatchesTheFolderWithoutRegardToCase) {
  EXPECT_EQ(NameInFolder(dir_, "sports.nws"), "sports.nws");
  std::ofstream(dir_ / "SPORTS.NWS") << "x";
  std::ofstream(dir_ / "Sports.nws") << "x";
  EXPECT_EQ(NameInFolder(dir_, "sports.nws"), "SPORTS.NWS");  // the first in byte order
  std::ofstream(dir_ / "sports.nws") << "x";
  EXPECT_EQ(NameInFolder(dir_, "sports.nws"), "sports.nws");  // the exact spelling first
}

}  // namespace
}  // namespace nd::feeds
