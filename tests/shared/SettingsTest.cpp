/*
 * Exercises the settings reader in two layers: parsing and switch spellings work on text in
 * memory, while finding and reading run against a temporary folder made afresh for each test.
 * Parsing yields entries and problems side by side, so the tests check both lists to show that a
 * bad line costs only itself.
 */
#include "shared/Settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace nd::settings {
namespace {

TEST(SettingsParse, SectionsKeysValuesAndLineNumbers) {
  const File f = Parse(
      "\xEF\xBB\xBF# door settings\r\n"
      "[Door]\r\n"
      "  Telnet = Off ; the host decodes telnet\r\n"
      "\r\n"
      "[feeds]\n"
      "technol = https://example.org/tech.xml#top\n"
      "technol=https://example.org/b.xml\n"
      "15 = http://x.test/a?b=c\n"
      "; all done\n");
  ASSERT_TRUE(f.problems.empty());
  ASSERT_EQ(f.entries.size(), 4u);
  EXPECT_EQ(f.entries[0].section, "door");
  EXPECT_EQ(f.entries[0].key, "telnet");
  EXPECT_EQ(f.entries[0].value, "Off");
  EXPECT_EQ(f.entries[0].line, 3);
  // The lookup ignores case, and the repeated key "technol" keeps both its entries in file order.
  const auto feeds = f.Section("FEEDS");
  ASSERT_EQ(feeds.size(), 3u);
  EXPECT_EQ(feeds[0].value, "https://example.org/tech.xml#top");  // "#" inside a value stays
  EXPECT_EQ(feeds[1].value, "https://example.org/b.xml");
  EXPECT_EQ(feeds[2].key, "15");
  EXPECT_EQ(feeds[2].value, "http://x.test/a?b=c");  // only the first "=" splits
  EXPECT_EQ(feeds[2].line, 8);
}

TEST(SettingsParse, BadLinesAreReportedWithTheirNumbers) {
  const File f = Parse("[door\nno equals here\n= value\n[ ]x\n[ok]\nk = \n");
  ASSERT_EQ(f.problems.size(), 4u);
  EXPECT_EQ(f.problems[0].line, 1);
  EXPECT_EQ(f.problems[1].line, 2);
  EXPECT_EQ(f.problems[2].line, 3);
  EXPECT_EQ(f.problems[3].line, 4);
  ASSERT_EQ(f.entries.size(), 1u);
  EXPECT_EQ(f.entries[0].section, "ok");
  EXPECT_EQ(f.entries[0].value, "");
}

TEST(SettingsSwitch, Spellings) {
  for (const char* on : {"on", "ON", "yes", "True", "1"}) EXPECT_EQ(ParseSwitch(on), true) << on;
  for (const char* off : {"off", "No", "FALSE", "0"}) EXPECT_EQ(ParseSwitch(off), false) << off;
  // "onn" shows that the whole word must match; an unknown word gives no value rather than off.
  for (const char* bad : {"", "maybe", "onn", "2"}) EXPECT_EQ(ParseSwitch(bad), std::nullopt) << bad;
}

class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // literal.
    char pattern[] = "/tmp/nd-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::filesystem::path dir_;
};

TEST_F(SettingsFolder, FoundWithoutRegardToCaseExactSpellingFirst) {
  EXPECT_FALSE(Find(dir_));
  EXPECT_TRUE(Read(dir_).entries.empty());
  EXPECT_TRUE(Read(dir_).problems.empty());
  Write("NEWSDAWN.INI", "[door]\ntelnet = off\n");
  Write("NewsDawn.Ini", "[door]\ntelnet = on\n");
  EXPECT_EQ(Find(dir_)->filename(), "NEWSDAWN.INI");  // byte order: upper case sorts first
  // This name sorts after both others in byte order, so only the exact-spelling rule can pick it.
  // The single entry shows that the files are not merged.
  Write("newsdawn.ini", "[door]\ncharset = utf-8\n");
  const File f = Read(dir_);
  EXPECT_EQ(f.path->filename(), "newsdawn.ini");
  ASSERT_EQ(f.entries.size(), 1u);
  EXPECT_EQ(f.entries[0].key, "charset");
}

TEST_F(SettingsFolder, UnreadableOrOversizedFilesAreOneProblem) {
  std::filesystem::create_directory(dir_ / "newsdawn.ini");
  File f = Read(dir_);
  ASSERT_EQ(f.problems.size(), 1u);
  EXPECT_EQ(f.problems[0].line, 0);
  std::filesystem::remove(dir_ / "newsdawn.ini");
  // One byte over the limit. The text is a single long comment, so its content gives no cause for
  // a problem and only the size can.
  Write("newsdawn.ini", std::string(kMaxFileSize + 1, '#'));
  f = Read(dir_);
  ASSERT_EQ(f.problems.size(), 1u);
  EXPECT_TRUE(f.entries.empty());
}

}  // namespace
}  // namespace nd::settings
