// The text-line rule one byte at a time, as the fuzz targets' reference for what a reader must give:
// CR ends a line and takes an LF right after it along; an LF on its own stays, and so does a CR right
// after such an LF; NULs are dropped; Ctrl-Z ends the file.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nd::fuzz {

inline std::vector<std::string> ExpectedLines(std::string_view bytes) {
  const std::size_t end = std::min(bytes.find('\x1a'), bytes.size());
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < end) {
    std::string line;
    bool afterLoneLF = false;
    while (pos < end) {
      const char c = bytes[pos++];
      if (c == '\r' && !afterLoneLF) {
        if (pos < end && bytes[pos] == '\n') ++pos;
        break;
      }
      afterLoneLF = c == '\n';
      if (c != '\0') line.push_back(c);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace nd::fuzz
