// What an element of a page is to the extraction: by its name (never the story's text, inline, a
// paragraph) and by the hints of its class and id.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace nd::feeds::extraction {

inline bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

inline bool In(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold any of the story's text.
bool NeverText(std::string_view n);

// Inline elements: their text runs on in the text around them.
bool Inline(std::string_view n);

// The elements the HTML-to-text step is given as they are; any other element that is not inline
// goes to it as a <div>, so that words on either side of a block never run together.
bool KeptAsTag(std::string_view n);

inline bool Heading(std::string_view n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }

// Elements whose own inline text counts as a paragraph of the page.
bool ParagraphLike(std::string_view n);

// Class and id hints. A name is cut into words at every character that is not a letter or digit; the
// long words count wherever they appear in the name, the short ones only as whole words.
struct Hints {
  bool positive = false;
  bool negative = false;
  bool unlikely = false;  // hardly ever holds a story: dropped before scoring, when the first pass
  bool maybe = false;     // overrides `unlikely`
  bool byline = false;
  bool caption = false;
};

Hints HintsOf(std::string_view names);

}  // namespace nd::feeds::extraction
