// The words that tell what sits around a story and is not the story: comments, share buttons, links
// to other stories, cookie and privacy notices, bylines, footers, advertising and sign-up boxes, in
// the languages the reader's pages come in most. One table, read two ways: in an element's class and
// id names, and as the whole visible text of a heading or a short block (its label).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nd::feeds::extraction {

enum class Boilerplate : std::uint8_t { Comments, Share, Related, Cookies, Byline, Footer, Ads, Subscribe };

// Where a word of the table is looked for.
enum class Seen : std::uint8_t {
  InName,    // anywhere in the class and id names (a long word, hardly ever part of another)
  NameWord,  // as a whole word of the names only (a short one: "ad", "pub", "delen")
  Label,     // as the whole of a heading's or a short block's text, in any letter case
  Credit,    // first on a short line, before a colon: "Foto: ...", "Autor: ..."
  Lead,      // that, or first on a short line of names at the story's top: "Von Anna Weber"
};

struct BoilerplateWord {
  std::string_view word;  // names: lower case; labels: as pages write them
  Boilerplate kind;
  Seen seen;
};

std::span<const BoilerplateWord> BoilerplateWords();

constexpr unsigned Bit(Boilerplate kind) { return 1u << static_cast<unsigned>(kind); }

// The kinds (a Bit each) whose words `names` holds: an element's class and id, in lower case.
unsigned BoilerplateInNames(std::string_view names);

// A text as labels are compared: its letters and marks only, case folded, the words between them
// one space apart (digits, punctuation and symbols part words: "Kommentare (12):" is "kommentare").
std::string LabelKey(std::string_view text);

// The kind of label `text` is, when its key is one of the table's labels.
std::optional<Boilerplate> LabelOf(std::string_view text);

// The most characters (not blanks) a label of the table has.
std::size_t LongestLabel();

// Whether `text` is a label of links to other stories and more words: "Mehr zum Thema Verkehr".
bool RelatedLead(std::string_view text);

// Whether `text`, a short line, names who wrote the story or took its pictures (the Credit and
// Lead words of the table); a line of names without a colon only where `top` (the story's top).
bool CreditLine(std::string_view text, bool top);

// Whether the first word of `text` may begin such a line.
bool CreditWord(std::string_view text);

}  // namespace nd::feeds::extraction
