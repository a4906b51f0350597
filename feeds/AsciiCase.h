// Letter case as addresses, header names, settings keys, date words and HTML tags have it: the letters
// A to Z only, every other byte unchanged, whatever the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nd::feeds {

inline char LowerAtoZ(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string LowerCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAtoZ(c);
  return out;
}

inline bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAtoZ(a[i]) != LowerAtoZ(b[i])) return false;
  }
  return true;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace nd::feeds
