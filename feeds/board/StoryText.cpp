#include "feeds/board/StoryText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "feeds/text/Cp437Text.h"
#include "feeds/read/FeedDates.h"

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

namespace {

// WrapInto's work. With `keepGaps`, a run of blanks between two words on one line stays as long as it
// is (a table's cells stay apart); `hanging` blanks start every line after the first.
void Wrap(std::vector<std::string>& lines, std::string_view text, std::size_t indent, std::size_t width, bool keepGaps,
          std::size_t hanging) {
  // One word that fits, the whole of many a short line: the line at once.
  if (text.find(' ') == std::string_view::npos && indent + text.size() <= width) {
    if (text.empty()) return;
    std::string& line = lines.emplace_back();
    line.reserve(indent + text.size());
    line.assign(indent, ' ');
    line.append(text);
    return;
  }
  hanging = std::min(hanging, width / 2);
  std::string line(indent, ' ');
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t gapStart = i;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    const std::size_t gap = keepGaps ? std::max<std::size_t>(i - gapStart, 1) : 1;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    const bool lineHasWords = !AllBlank(line);
    if (line.size() + (lineHasWords ? gap : 0) + word.size() <= width) {
      if (lineHasWords) line.append(gap, ' ');
      line.append(word);
      continue;
    }
    if (hanging + word.size() <= width) {
      Push(lines, std::move(line));
      line.assign(hanging, ' ');
      line.append(word);
      continue;
    }
    // A word longer than a line: it fills what is left of this line and then whole lines.
    if (lineHasWords) line.push_back(' ');
    while (!word.empty()) {
      const std::size_t room = width - std::min(width, line.size());
      if (room == 0) {
        Push(lines, std::move(line));
        line.assign(hanging, ' ');
        continue;
      }
      line.append(word.substr(0, room));
      word.remove_prefix(std::min(room, word.size()));
    }
  }
  Push(lines, std::move(line));
}

// Upper case as the text's own letters have it (ICU's full mapping: "ß" becomes "SS").
std::string UpperCased(std::string_view utf8) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// A run of a table's rows, their cells apart by tabs: in columns when the widest cells of each
// column fit a line side by side, else each row with two blanks between its cells, wrapped.
void PushTable(std::vector<std::string>& lines, const Paragraph* first, const Paragraph* last) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::size_t> widths;
  for (const Paragraph* p = first; p != last; ++p) {
    auto& cells = rows.emplace_back();
    std::string_view rest = p->text;
    for (;;) {
      const auto tab = rest.find('\t');
      std::string cell = ToCp437(rest.substr(0, tab));
      if (widths.size() < cells.size() + 1) widths.push_back(0);
      widths[cells.size()] = std::max(widths[cells.size()], cell.size());
      cells.push_back(std::move(cell));
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
  }
  std::size_t total = 0;
  for (const std::size_t w : widths) total += w + 2;
  const bool columns = total - 2 <= kLineWidth;
  for (const auto& cells : rows) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) line.append(2, ' ');
      line.append(cells[i]);
      if (columns && i + 1 < cells.size()) line.append(widths[i] - cells[i].size(), ' ');
    }
    // A row that does not fit goes on indented, so that the next row is told from it.
    if (columns) {
      Push(lines, std::move(line));
    } else {
      Wrap(lines, line, 0, kLineWidth, true, 4);
    }
  }
}

}  // namespace

void WrapInto(std::vector<std::string>& lines, std::string_view text, std::size_t indent, std::size_t width) {
  Wrap(lines, text, indent, width, false, 0);
}

std::vector<std::string> StoryLines(const Story& story) {
  std::vector<std::string> lines;
  WrapInto(lines, ToCp437(story.headline), 0);
  // The rule under the headline, as long as its longest line.
  std::size_t headlineWidth = 0;
  for (const auto& line : lines) headlineWidth = std::max(headlineWidth, line.size());
  if (headlineWidth > 0) lines.emplace_back(headlineWidth, kRule);
  std::string byline = story.source;
  if (!story.author.empty()) byline += (byline.empty() ? "" : " - ") + story.author;
  if (story.date) byline += (byline.empty() ? "" : " - ") + FormatStoryDate(*story.date);
  WrapInto(lines, ToCp437(byline), 0);
  std::string expanded;
  for (auto it = story.text.begin(); it != story.text.end(); ++it) {
    if (it->row) {
      auto end = it;
      while (end != story.text.end() && end->row) ++end;
      PushTable(lines, &*it, &*it + (end - it));
      it = end - 1;
      continue;
    }
    const Paragraph& paragraph = *it;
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
      } else if (paragraph.heading) {
        WrapInto(lines, ToCp437(UpperCased(piece)), 2);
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
