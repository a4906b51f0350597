// Upper-casing as the door does it everywhere: the letters a to z only, every other byte unchanged.
#pragma once

#include <string>
#include <string_view>

namespace nd {

inline char UpperAtoZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAtoZ(c);
  return upper;
}

}  // namespace nd
