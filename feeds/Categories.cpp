#include "feeds/Categories.h"

#include <string>

#include "shared/AsciiCase.h"

namespace nd::feeds {

// The door's menu table (door/screens/MainMenu.cpp) in the same order; a test holds the two together.
const std::array<NewsCategory, 19> kNewsCategories = {{
    {1, "headline.nws"}, {2, "advertis.nws"}, {3, "banking.nws"},   {4, "bonus.nws"},    {5, "energy.nws"},
    {6, "health.nws"},   {7, "insure.nws"},   {8, "interntl.nws"},  {9, "issues.nws"},   {10, "legal.nws"},
    {11, "news.nws"},    {12, "personal.nws"}, {13, "realtors.nws"}, {14, "sports.nws"}, {15, "technol.nws"},
    {16, "telecom.nws"}, {17, "travel.nws"},  {18, "trends.nws"},   {19, "weather.nws"},
}};

std::optional<std::size_t> FindCategory(std::string_view name) {
  for (std::size_t i = 0; i < kNewsCategories.size(); ++i) {
    const NewsCategory& c = kNewsCategories[i];
    if (SameNoCase(name, c.Name())) return i;
    // The number exactly as the menu takes it: no sign, blank or leading zero.
    if (name == std::to_string(c.number)) return i;
  }
  return std::nullopt;
}

}  // namespace nd::feeds
