// Letter case as every program of the project has it (DOS-style file names, settings keys, addresses,
// header names, date words, HTML tags): the letters A to Z only, every other byte unchanged, whatever
// the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nd {

inline char LowerAtoZ(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline char UpperAtoZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAtoZ(c);
  return out;
}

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

}  // namespace nd
