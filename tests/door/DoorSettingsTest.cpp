/*
 * Checks how the [door] section of NewsDawn.INI becomes a DoorSettings value, and which complaints
 * the reader leaves for the sysop. Each test runs in its own temporary folder; ReadWith writes the
 * file there, empties the report and reads the settings back. The cases cover defaults, accepted
 * values and their limits, and mistakes, which cost a report line but leave the default in force.
 */
#include "door/session/DoorSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace nd {
namespace {

class DoorSettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/nd-doorsettings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  DoorSettings ReadWith(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // reader opens the file. Each call replaces the former contents.
    std::ofstream(dir_ / "NewsDawn.INI") << text;
    report_.clear();
    return ReadDoorSettings(dir_, report_);
  }
  std::filesystem::path dir_;
  std::vector<std::string> report_;
};

TEST_F(DoorSettingsFolder, NoFileGivesTheDefaultsSilently) {
  const DoorSettings s = ReadDoorSettings(dir_, report_);
  EXPECT_TRUE(s.telnet);
  EXPECT_EQ(s.charset, CallerCharset::Cp437);
  EXPECT_TRUE(report_.empty());
}

TEST_F(DoorSettingsFolder, KeysOfTheDoorSectionOnly) {
  // The telnet value under [feeds] would be a mistake under [door]; the empty report shows it was
  // not looked at. Section names, keys and values match in any case.
  const DoorSettings s = ReadWith("[feeds]\ntelnet = https://x.test/\n[DOOR]\nTelnet = off\ncharset = UTF-8\n");
  EXPECT_FALSE(s.telnet);
  EXPECT_EQ(s.charset, CallerCharset::Utf8);
  EXPECT_TRUE(report_.empty());
  EXPECT_EQ(ReadWith("[door]\ncharset = auto\n").charset, CallerCharset::Auto);
  EXPECT_EQ(ReadWith("[door]\ncharset = Ask\n").charset, CallerCharset::Ask);
}

TEST_F(DoorSettingsFolder, MistakesAreReportedOnceEachAndTheDefaultKept) {
  const DoorSettings s =
      ReadWith("[door]\ntelnet = sometimes\nbroken line\ncharset = latin1\ncolour = on\n[feeds\n");
  EXPECT_TRUE(s.telnet);
  EXPECT_EQ(s.charset, CallerCharset::Cp437);
  const std::string file = (dir_ / "NewsDawn.INI").string();
  // Stops the test here if the count is wrong, as the lines below index the vector.
  ASSERT_EQ(report_.size(), 5u);
  // In the file's order, whatever is wrong with each line.
  EXPECT_EQ(report_[0], file + ":2: bad value \"sometimes\" for telnet, default used");
  // rfind with position 0 succeeds only at the very start, so this tests the beginning and leaves
  // the rest of the wording free.
  EXPECT_EQ(report_[1].rfind(file + ":3: expected key = value", 0), 0u) << report_[1];
  EXPECT_EQ(report_[2], file + ":4: bad value \"latin1\" for charset, default used");
  EXPECT_EQ(report_[3], file + ":5: unknown key \"colour\" in [door], ignored (its keys: telnet, charset, viewer, "
                       "page_lines, remember)");
  EXPECT_EQ(report_[4].rfind(file + ":6: ", 0), 0u) << report_[4];
}

TEST_F(DoorSettingsFolder, TheReadersSettingsAndTheirBounds) {
  const DoorSettings none = ReadWith("[door]\n");
  EXPECT_EQ(none.viewer, Viewer::Pages);
  EXPECT_EQ(none.pageLines, kStandardPageLines);
  EXPECT_TRUE(none.remember);
  const DoorSettings set = ReadWith("[door]\nviewer = Stories\npage_lines = AUTO\nremember = off\n");
  EXPECT_EQ(set.viewer, Viewer::Stories);
  // AUTO is stored as 0, which no figure can give, since the smallest accepted is 10.
  EXPECT_EQ(set.pageLines, 0);
  EXPECT_FALSE(set.remember);
  EXPECT_TRUE(report_.empty());
  struct Case {
    const char* value;
    int lines;  // -1: refused, the default kept
  };
  // Both limits, 10 and 200, are accepted. A leading zero does not mean octal, so 010 is 10, while
  // a sign, a decimal point or an overlong figure is refused.
  for (const Case& c : {Case{"10", 10}, Case{"200", 200}, Case{"46", 46}, Case{"9", -1}, Case{"201", -1},
                        Case{"010", 10}, Case{"-20", -1}, Case{"+20", -1}, Case{"20.0", -1}, Case{"99999999999", -1},
                        Case{"", -1}, Case{"tall", -1}}) {
    const DoorSettings s = ReadWith(std::string("[door]\npage_lines = ") + c.value + "\n");
    EXPECT_EQ(s.pageLines, c.lines < 0 ? kStandardPageLines : c.lines) << c.value;
    EXPECT_EQ(report_.size(), c.lines < 0 ? 1u : 0u) << c.value;
  }
  ReadWith("[door]\nviewer = list\nremember = maybe\n");
  EXPECT_EQ(report_.size(), 2u);
}

TEST_F(DoorSettingsFolder, AFileThatCannotBeReadIsOneComplaintNamingIt) {
  // A directory takes the place of the file, under a name in another case, so the lookup must find
  // it and then refuse it.
  std::filesystem::create_directory(dir_ / "newsdawn.ini");
  const DoorSettings s = ReadDoorSettings(dir_, report_);
  EXPECT_EQ(s.charset, CallerCharset::Cp437);
  EXPECT_EQ(report_, std::vector<std::string>{(dir_ / "newsdawn.ini").string() + ": not a regular file"});
}

}  // namespace
}  // namespace nd
