/*
 * Holds the feeds' category table to the door's menu table, entry by entry, and checks which names
 * FindCategory accepts.
 */
#include "feeds/Categories.h"

#include <gtest/gtest.h>

#include <string>

#include "door/screens/MainMenu.h"

namespace nd::feeds {
namespace {

TEST(Categories, AreTheDoorsMenuTable) {
  // The loop indexes both tables, so unequal sizes must stop the test here.
  ASSERT_EQ(kNewsCategories.size(), nd::kCategories.size());
  for (std::size_t i = 0; i < kNewsCategories.size(); ++i) {
    EXPECT_EQ(std::to_string(kNewsCategories[i].number), nd::kCategories[i].answer);
    EXPECT_EQ(kNewsCategories[i].fileName, nd::kCategories[i].newsFile);
  }
}

TEST(Categories, NamedByFileNameInAnyCaseOrByMenuNumber) {
  // The result is a zero-based index, so menu number 15 gives 14.
  EXPECT_EQ(FindCategory("technol"), 14u);
  EXPECT_EQ(FindCategory("TECHNOL"), 14u);
  EXPECT_EQ(FindCategory("15"), 14u);
  EXPECT_EQ(FindCategory("1"), 0u);
  EXPECT_EQ(FindCategory("legal"), 9u);
  for (const char* no : {"", "technol.nws", "technology", "015", "+15", "0", "20", " 15", "tech"}) {
    EXPECT_FALSE(FindCategory(no)) << no;
  }
}

}  // namespace
}  // namespace nd::feeds
