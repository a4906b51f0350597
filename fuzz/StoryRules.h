// The rules every story the feed tool writes keeps, for the feed tool's fuzz targets: a broken rule
// aborts with a message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "feeds/board/NewsFileWriter.h"
#include "feeds/board/StoryText.h"

namespace nd::fuzz {

[[noreturn]] inline void Broken(const char* rule) {
  std::fprintf(stderr, "story rule broken: %s\n", rule);
  std::abort();
}

inline void CheckStory(const std::vector<std::string>& lines) {
  if (lines.empty()) Broken("a story without lines");
  for (const std::string& line : lines) {
    if (line.size() > nd::feeds::kLineWidth) Broken("a line wider than 79 columns");
    if (line.find_first_not_of(' ') == std::string::npos) Broken("an empty or all-blank line inside a story");
    if (line.back() == ' ') Broken("a blank at a line's end");
    for (unsigned char c : line) {
      if (c < 0x20 || c == 0x7F || c == 0xFF) Broken("a control byte");
    }
  }
}

inline void CheckNewsFile(const std::vector<std::vector<std::string>>& stories) {
  const std::string text = nd::feeds::NewsFileText(stories);
  if (!stories.empty() && text.find("\r\n\r\n\r\n") != std::string::npos) Broken("two empty lines in a row");
  if (text.find('\x1a') != std::string::npos) Broken("a Ctrl-Z in the file");
}

}  // namespace nd::fuzz
