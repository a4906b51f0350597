/*
 * Checks that the feeds' category table agrees row by row with the door's menu, and that look-ups
 * by file name, menu number or menu name give the right zero-based index.
 */
#include "feeds/board/Categories.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "door/screens/MainMenu.h"

namespace nd::feeds {
namespace {

TEST(Categories, AreTheDoorsMenuTable) {
  // An ASSERT, since the loop reads both tables with one index and must not run past the shorter
  // one.
  ASSERT_EQ(kNewsCategories.size(), nd::kCategories.size());
  for (std::size_t i = 0; i < kNewsCategories.size(); ++i) {
    EXPECT_EQ(std::to_string(kNewsCategories[i].number), nd::kCategories[i].answer);
    EXPECT_EQ(kNewsCategories[i].fileName, nd::kCategories[i].newsFile);
    EXPECT_EQ(kNewsCategories[i].menuName, nd::kCategories[i].label);
  }
}

TEST(Categories, NamedByFileNameInAnyCaseOrByMenuNumber) {
  // Index and menu number differ by one: "15" gives 14. Numbers must match exactly, so "015",
  // "+15" and " 15" are refused.
  EXPECT_EQ(FindCategory("technol"), 14u);
  EXPECT_EQ(FindCategory("TECHNOL"), 14u);
  EXPECT_EQ(FindCategory("15"), 14u);
  EXPECT_EQ(FindCategory("1"), 0u);
  EXPECT_EQ(FindCategory("legal"), 9u);
  for (const char* no : {"", "technol.nws", "technology", "015", "+15", "0", "20", " 15", "tech"}) {
    EXPECT_FALSE(FindCategory(no)) << no;
  }
}

TEST(Categories, ReadersFoldersByKeyOrMenuName) {
  // Outer blanks and case are ignored here, but the name must be complete: "headline news" fails
  // for want of its "!".
  const std::pair<const char*, std::optional<std::size_t>> cases[] = {
      {"technol", 14}, {"15", 14}, {"Technology", 14}, {" TECHNOLOGY ", 14}, {"banking & economy", 2},
      {"Headline News!", 0}, {"headline news", std::nullopt}, {"Tech", std::nullopt}, {"", std::nullopt}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(FindCategoryByName(name), expected) << name;
}

}  // namespace
}  // namespace nd::feeds
