// The nineteen news categories as the door's menu numbers them, and the news file each one reads.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace nd::feeds {

struct NewsCategory {
  int number;                 // the menu's answer, 1 to 19
  std::string_view fileName;  // as the door opens it, lower case
  std::string_view menuName;  // as the door's menu shows it
  // The file name without ".nws": the name a sysop uses for the category in the settings file.
  std::string_view Name() const { return fileName.substr(0, fileName.size() - 4); }
};

extern const std::array<NewsCategory, 19> kNewsCategories;

// The category a settings key names: "technol", "TECHNOL" or "15". Nothing for other text.
std::optional<std::size_t> FindCategory(std::string_view name);

// The category a reader's folder or tag names: a settings key as FindCategory takes it, or a menu
// name in any letter case ("technology", "Banking & Economy"), blanks around it ignored.
std::optional<std::size_t> FindCategoryByName(std::string_view name);

}  // namespace nd::feeds
