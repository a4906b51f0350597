/*
 * Holds the category table and turns text into a position in it. FindCategory compares with the
 * short file name and the menu number; FindCategoryByName trims blanks, asks FindCategory first
 * and only then tries the menu names. Both return the index, which is one less than the menu
 * number.
 */
#include "feeds/board/Categories.h"

#include <string>

#include "shared/AsciiCase.h"

namespace nd::feeds {

// The door's menu table (door/screens/MainMenu.cpp) in the same order; a test holds the two together.
const std::array<NewsCategory, 19> kNewsCategories = {{
    {1, "headline.nws", "Headline News!"},
    {2, "advertis.nws", "Advertising"},
    {3, "banking.nws", "Banking & Economy"},
    {4, "bonus.nws", "Bonus"},
    {5, "energy.nws", "Energy"},
    {6, "health.nws", "Health"},
    {7, "insure.nws", "Insurance"},
    {8, "interntl.nws", "International News"},
    {9, "issues.nws", "Issues & Debate"},
    {10, "legal.nws", "Business Law"},
    {11, "news.nws", "News"},
    {12, "personal.nws", "Personal Investing"},
    {13, "realtors.nws", "Real Estate"},
    {14, "sports.nws", "Sports"},
    {15, "technol.nws", "Technology"},
    {16, "telecom.nws", "Telecommunications"},
    {17, "travel.nws", "Travel"},
    {18, "trends.nws", "Trends & Marketing"},
    {19, "weather.nws", "Weather"},
}};

// "technol" and "15" both give index 14, while "015" and "20" give nothing.
std::optional<std::size_t> FindCategory(std::string_view name) {
  for (std::size_t i = 0; i < kNewsCategories.size(); ++i) {
    const NewsCategory& c = kNewsCategories[i];
    if (SameNoCase(name, c.Name())) return i;
    // The number exactly as the menu takes it: no sign, blank or leading zero.
    if (name == std::to_string(c.number)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> FindCategoryByName(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  // Settings keys win over menu names. "Technology" is no key, since "technol" must match whole,
  // so it falls through to the loop below and gives index 14.
  if (const auto key = FindCategory(name)) return key;
  for (std::size_t i = 0; i < kNewsCategories.size(); ++i) {
    if (SameNoCase(name, kNewsCategories[i].menuName)) return i;
  }
  return std::nullopt;
}

}  // namespace nd::feeds
