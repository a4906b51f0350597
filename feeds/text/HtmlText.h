// Text out of the HTML that feeds carry in descriptions, titles and content: block elements become
// paragraphs, <br> a line break, list items "- " or "1. ", <pre> kept as it is, script, style and
// comments dropped, every character reference decoded once. A text whose markup was escaped twice
// (no tag, but "&lt;p&gt;") is unescaped once and then read as HTML.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nd::feeds {

struct Paragraph {
  std::string text;      // UTF-8; '\n' is a line break inside the paragraph
  bool pre = false;      // preformatted: blanks and line ends as written
  bool heading = false;  // a heading inside the text (h1 to h6)
  bool row = false;      // a table's row: its cells apart by runs of blanks that wrapping keeps
};

std::vector<Paragraph> HtmlToParagraphs(std::string_view html);

// Plain text: blank lines separate paragraphs, other line ends stay line breaks.
std::vector<Paragraph> PlainToParagraphs(std::string_view text);

// HTML (a title, say) as one line: every break and run of blanks becomes one blank.
std::string HtmlToLine(std::string_view html);

// Plain text as one line.
std::string PlainToLine(std::string_view text);

// HTML's character references decoded once (named, decimal and hexadecimal).
std::string DecodeCharacterReferences(std::string_view text);

// Text as HTML for the steps above: "&" and "<" escaped, so that it reads back as it stands.
void AppendHtmlEscaped(std::string& out, std::string_view text);

}  // namespace nd::feeds
