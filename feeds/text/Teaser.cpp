#include "feeds/text/Teaser.h"

#include <array>
#include <string>
#include <string_view>

#include "shared/AsciiCase.h"

namespace nd::feeds {

namespace {

constexpr std::array<std::string_view, 9> kPhrases = {
    "continue reading", "keep reading", "read the full story", "read the full article", "read the rest",
    "read full story", "read full article", "read more", "more"};

// What follows a teaser's words: blanks, arrows, guillemets, a closing bracket, a colon.
constexpr std::array<std::string_view, 10> kTrail = {" ", "\xC2\xBB", "\xE2\x80\xBA", "\xE2\x86\x92", ">", "]", ")", ":", "!", "\xC2\xA0"};
// What stood between the text and its teaser.
constexpr std::array<std::string_view, 8> kLead = {" ", "[", "(", "|", "-", "\xE2\x80\x93", "\xE2\x80\x94", "\xC2\xA0"};
constexpr std::array<std::string_view, 2> kEllipses = {"...", "\xE2\x80\xA6"};

template <std::size_t N>
bool StripOne(std::string_view& s, const std::array<std::string_view, N>& pieces) {
  for (std::string_view piece : pieces) {
    if (s.ends_with(piece)) {
      s.remove_suffix(piece.size());
      return true;
    }
  }
  return false;
}

template <std::size_t N>
std::string_view StripAll(std::string_view s, const std::array<std::string_view, N>& pieces) {
  while (StripOne(s, pieces)) {
  }
  return s;
}

bool EndsInEllipsis(std::string_view s) {
  for (std::string_view e : kEllipses) {
    if (s.ends_with(e)) return true;
  }
  return false;
}

// The length of the text before its teaser, or npos when it ends in none.
std::size_t TeaserStart(std::string_view text) {
  const std::string_view core = StripAll(text, kTrail);
  const bool decorated = core.size() < text.size() && text.substr(core.size()).find_first_not_of(' ') != std::string_view::npos;
  // An ellipsis standing alone ("... the council said [...]", "said \u2026" where it was the link);
  // one that ends a word is the text's own.
  for (std::string_view e : kEllipses) {
    if (!core.ends_with(e)) continue;
    const std::string_view before = core.substr(0, core.size() - e.size());
    if (before.empty() || before.ends_with(' ') || before.ends_with('[') || before.ends_with('(') || before.ends_with("\xC2\xA0")) {
      return StripAll(before, kLead).size();
    }
    return std::string_view::npos;
  }
  std::string_view words = core;
  while (words.ends_with('.')) words.remove_suffix(1);
  const std::string tail = LowerCased(words.substr(words.size() > 40 ? words.size() - 40 : 0));
  for (std::string_view phrase : kPhrases) {
    if (!std::string_view(tail).ends_with(phrase)) continue;
    const std::string_view before = words.substr(0, words.size() - phrase.size());
    if (!before.empty() && !before.ends_with(' ') && !before.ends_with('[') && !before.ends_with('(') &&
        !before.ends_with('|') && !before.ends_with("\xC2\xA0") && !EndsInEllipsis(before)) {
      continue;  // inside a word
    }
    // "... should read more." is a sentence; "Read more", "read more \u00bb", "[more]" are teasers.
    const bool capital = words[before.size()] >= 'A' && words[before.size()] <= 'Z';
    const std::size_t start = StripAll(before, kLead).size();
    if (start == 0 || decorated || (capital && phrase != "more")) return start;
  }
  return std::string_view::npos;
}

bool CutMidSentence(std::string_view text) {
  if (text.empty()) return false;
  const unsigned char last = static_cast<unsigned char>(text.back());
  return (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z') || (last >= '0' && last <= '9') || last == ',' ||
         last == ';' || (last >= 0x80 && !EndsInEllipsis(text) && !text.ends_with("\xE2\x80\x9D") && !text.ends_with("\xC2\xBB"));
}

}  // namespace

std::vector<Paragraph> WithoutTeaser(std::vector<Paragraph> text) {
  // A last paragraph of a few words that is a teaser, then the text's own end.
  for (int round = 0; round < 2 && !text.empty(); ++round) {
    Paragraph& last = text.back();
    if (last.pre || last.row) break;
    const std::size_t start = TeaserStart(last.text);
    if (start == std::string_view::npos) {
      // "Continue reading <the story's title>": the phrase opens a short last paragraph.
      const std::string head = LowerCased(std::string_view(last.text).substr(0, 24));
      std::size_t words = 1;
      for (char c : last.text) words += c == ' ' ? 1 : 0;
      bool opens = false;
      for (std::string_view phrase : kPhrases) {
        opens = opens || (phrase != "more" && head.starts_with(phrase) && words <= 12 && text.size() > 1);
      }
      if (!opens) break;
      text.pop_back();
      continue;
    }
    if (start == 0) {
      text.pop_back();
      continue;
    }
    last.text.resize(start);
    while (!last.text.empty() && (last.text.back() == ' ' || last.text.back() == '\n')) last.text.pop_back();
    if (CutMidSentence(last.text)) last.text += "...";
    break;
  }
  return text;
}

}  // namespace nd::feeds
