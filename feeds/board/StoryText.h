// A story as the lines of a news file: the headline, a rule of '\xCD' under it as long as it is, the
// source, author and date, the text, the link. Every
// line is code page 437, at most 79 columns, word-wrapped (a word longer than a line is broken, never
// lost), and none is empty or all blanks, because such a line is a story break to the door's viewer.
// A paragraph starts with a two-blank indent instead of an empty line; a heading inside the text is a
// paragraph in upper case; a table's row keeps its cells' blanks, and its lines after the first are
// indented further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/text/HtmlText.h"

namespace nd::feeds {

inline constexpr std::size_t kLineWidth = 79;
inline constexpr char kRule = '\xCD';  // code page 437's double horizontal line

struct Story {
  std::string headline;  // UTF-8, one line
  std::string source;    // UTF-8: the feed's name
  std::string author;    // UTF-8, or empty
  std::optional<std::int64_t> date;
  std::vector<Paragraph> text;
  std::string link;
};

std::vector<std::string> StoryLines(const Story& story);

// Code page 437 text wrapped to `width` columns; `indent` blanks start the first line.
void WrapInto(std::vector<std::string>& lines, std::string_view cp437, std::size_t indent, std::size_t width = kLineWidth);

}  // namespace nd::feeds
