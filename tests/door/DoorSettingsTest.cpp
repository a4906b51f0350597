#include "door/session/DoorSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace nd {
namespace {

class DoorSettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nd-doorsettings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  DoorSettings ReadWith(const std::string& text) {
    std::ofstream(dir_ / "NewsDawn.INI") << text;
    report_.str("");
    return ReadDoorSettings(dir_, report_);
  }
  std::filesystem::path dir_;
  std::ostringstream report_;
};

TEST_F(DoorSettingsFolder, NoFileGivesTheDefaultsSilently) {
  const DoorSettings s = ReadDoorSettings(dir_, report_);
  EXPECT_TRUE(s.telnet);
  EXPECT_EQ(s.charset, CallerCharset::Cp437);
  EXPECT_EQ(report_.str(), "");
}

TEST_F(DoorSettingsFolder, KeysOfTheDoorSectionOnly) {
  const DoorSettings s = ReadWith("[feeds]\ntelnet = https://x.test/\n[DOOR]\nTelnet = off\ncharset = UTF-8\n");
  EXPECT_FALSE(s.telnet);
  EXPECT_EQ(s.charset, CallerCharset::Utf8);
  EXPECT_EQ(report_.str(), "");
  EXPECT_EQ(ReadWith("[door]\ncharset = auto\n").charset, CallerCharset::Auto);
}

TEST_F(DoorSettingsFolder, MistakesAreReportedOnceEachAndTheDefaultKept) {
  const DoorSettings s = ReadWith("[door]\ntelnet = sometimes\ncharset = latin1\ncolour = on\nbroken line\n");
  EXPECT_TRUE(s.telnet);
  EXPECT_EQ(s.charset, CallerCharset::Cp437);
  const std::string r = report_.str();
  EXPECT_NE(r.find("NewsDawn.INI:2: bad value \"sometimes\" for telnet"), std::string::npos) << r;
  EXPECT_NE(r.find(":3: bad value \"latin1\" for charset"), std::string::npos) << r;
  EXPECT_NE(r.find(":4: unknown key \"colour\""), std::string::npos) << r;
  EXPECT_NE(r.find(":5: expected key = value"), std::string::npos) << r;
  EXPECT_EQ(std::count(r.begin(), r.end(), '\n'), 4);
}

}  // namespace
}  // namespace nd
