// The text-line rule one byte at a time, as the fuzz targets' reference for what a reader must give:
// CR ends a line and takes an LF right after it along; LF ends a line and takes a CR right after it
// along; NULs are dropped; Ctrl-Z ends the file.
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
    while (pos < end) {
      const char c = bytes[pos++];
      if (c == '\r' || c == '\n') {
        const char partner = c == '\r' ? '\n' : '\r';
        if (pos < end && bytes[pos] == partner) ++pos;
        break;
      }
      if (c != '\0') line.push_back(c);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace nd::fuzz
