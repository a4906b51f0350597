#include "feeds/StoryText.h"

#include <algorithm>

#include "feeds/Cp437Text.h"
#include "feeds/FeedDates.h"

namespace nd::feeds {

namespace {

bool AllBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

void Push(std::vector<std::string>& lines, std::string&& line) {
  const std::size_t last = line.find_last_not_of(' ');
  if (last == std::string::npos) return;  // blank
  line.resize(last + 1);
  lines.push_back(std::move(line));
}

// Tabs to the next multiple of eight columns, counted in characters of the UTF-8 text. Into a buffer
// the caller keeps: a preformatted text of many short lines would otherwise cost an allocation a line.
void ExpandTabs(std::string& out, std::string_view utf8) {
  out.clear();
  std::size_t column = 0;
  for (char c : utf8) {
    if (c == '\t') {
      const std::size_t blanks = 8 - column % 8;
      out.append(blanks, ' ');
      column += blanks;
      continue;
    }
    out.push_back(c);
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
  }
}

// A preformatted line is kept as written but cut into pieces that fit.
void PushPreformatted(std::vector<std::string>& lines, std::string cp437) {
  if (cp437.size() <= kLineWidth) return Push(lines, std::move(cp437));
  for (std::size_t at = 0; at < cp437.size(); at += kLineWidth) Push(lines, cp437.substr(at, kLineWidth));
}

}  // namespace

void WrapInto(std::vector<std::string>& lines, std::string_view text, std::size_t indent, std::size_t width) {
  // One word that fits, the whole of many a short line: the line at once.
  if (text.find(' ') == std::string_view::npos && indent + text.size() <= width) {
    if (text.empty()) return;
    std::string& line = lines.emplace_back();
    line.reserve(indent + text.size());
    line.assign(indent, ' ');
    line.append(text);
    return;
  }
  std::string line(indent, ' ');
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    const bool lineHasWords = !AllBlank(line);
    if (line.size() + (lineHasWords ? 1 : 0) + word.size() <= width) {
      if (lineHasWords) line.push_back(' ');
      line.append(word);
      continue;
    }
    if (word.size() <= width) {
      Push(lines, std::move(line));
      line.assign(word);
      continue;
    }
    // A word longer than a line: it fills what is left of this line and then whole lines.
    if (lineHasWords) line.push_back(' ');
    while (!word.empty()) {
      const std::size_t room = width - std::min(width, line.size());
      if (room == 0) {
        Push(lines, std::move(line));
        line.clear();
        continue;
      }
      line.append(word.substr(0, room));
      word.remove_prefix(std::min(room, word.size()));
    }
  }
  Push(lines, std::move(line));
}

std::vector<std::string> StoryLines(const Story& story) {
  std::vector<std::string> lines;
  WrapInto(lines, ToCp437(story.headline), 0);
  std::string byline = story.source;
  if (!story.author.empty()) byline += (byline.empty() ? "" : " - ") + story.author;
  if (story.date) byline += (byline.empty() ? "" : " - ") + FormatStoryDate(*story.date);
  WrapInto(lines, ToCp437(byline), 0);
  std::string expanded;
  for (const Paragraph& paragraph : story.text) {
    std::size_t start = 0;
    bool first = true;
    while (start <= paragraph.text.size()) {
      auto end = paragraph.text.find('\n', start);
      if (end == std::string::npos) end = paragraph.text.size();
      std::string_view piece(paragraph.text.data() + start, end - start);
      if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      if (paragraph.pre) {
        ExpandTabs(expanded, piece);
        PushPreformatted(lines, ToCp437(expanded));
      } else {
        WrapInto(lines, ToCp437(piece), first ? 2 : 0);
      }
      first = false;
      start = end + 1;
    }
  }
  // A link is one word however long: broken into whole lines.
  if (!story.link.empty()) WrapInto(lines, ToCp437(story.link), 0);
  if (lines.empty()) lines.emplace_back("(no title)");
  return lines;
}

}  // namespace nd::feeds
