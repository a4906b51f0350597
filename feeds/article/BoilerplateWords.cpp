#include "feeds/article/BoilerplateWords.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "feeds/article/ElementKinds.h"
#include "feeds/text/Utf8.h"

namespace nd::feeds::extraction {

namespace {

using enum Boilerplate;
using enum Seen;

// The prefixes of classes that file a story under a topic.
constexpr std::array<std::string_view, 7> kTopics = {"category-", "tag-", "topic-", "kategorie-", "ressort-", "rubrik-",
                                                      "thema-"};

bool IsWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

}  // namespace

unsigned BoilerplateInNames(std::string_view names) {
  // The name words apart from the labels, once, those looked for anywhere by their first byte:
  // every element with a class or an id is looked at.
  struct NameWords {
    std::array<std::vector<BoilerplateWord>, 256> within;
    std::vector<BoilerplateWord> whole;
  };
  static const NameWords table = [] {
    NameWords out;
    for (const BoilerplateWord& w : BoilerplateWords()) {
      if (w.seen == InName) out.within[static_cast<unsigned char>(w.word[0])].push_back(w);
      if (w.seen == NameWord) out.whole.push_back(w);
    }
    return out;
  }();
  unsigned kinds = 0;
  auto match = [&](std::string_view token) {
    for (std::size_t i = 0; i < token.size(); ++i) {
      for (const BoilerplateWord& w : table.within[static_cast<unsigned char>(token[i])]) {
        if (i + w.word.size() <= token.size() && token[i + 1] == w.word[1] && token.substr(i, w.word.size()) == w.word) {
          kinds |= Bit(w.kind);
        }
      }
    }
    for (std::size_t i = 0; i < token.size();) {
      while (i < token.size() && !IsWordByte(token[i])) ++i;
      std::size_t j = i;
      while (j < token.size() && IsWordByte(token[j])) ++j;
      const std::string_view word = token.substr(i, j - i);
      for (const BoilerplateWord& w : table.whole) {
        if (w.word == word) kinds |= Bit(w.kind);
      }
      i = j;
    }
  };
  // Class by class. A class that files the story under a topic ("category-kommentare",
  // "tag-cookies", as blog engines give a post's element) names no box.
  for (std::size_t i = 0; i < names.size();) {
    while (i < names.size() && IsAsciiSpace(names[i])) ++i;
    std::size_t j = i;
    while (j < names.size() && !IsAsciiSpace(names[j])) ++j;
    const std::string_view token = names.substr(i, j - i);
    if (!std::any_of(kTopics.begin(), kTopics.end(), [&](std::string_view t) { return token.starts_with(t); })) match(token);
    i = j;
  }
  return kinds;
}

std::string LabelKey(std::string_view text) {
  std::string key;
  bool apart = false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    const auto c = static_cast<UChar32>(cp);
    const bool ascii = cp < 0x80;
    if (ascii ? ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z') : (u_isalpha(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0)) {
      if (apart && !key.empty()) key.push_back(' ');
      apart = false;
      if (ascii) {
        key.push_back(static_cast<char>(cp | 0x20));
      } else {
        AppendUtf8(key, static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
      }
    } else {
      apart = true;
    }
  }
  return key;
}

namespace {

const std::unordered_map<std::string, Boilerplate>& Labels() {
  static const std::unordered_map<std::string, Boilerplate> labels = [] {
    std::unordered_map<std::string, Boilerplate> out;
    for (const BoilerplateWord& w : BoilerplateWords()) {
      if (w.seen == Label) out.emplace(LabelKey(w.word), w.kind);
    }
    return out;
  }();
  return labels;
}

// No label is longer than a few words: a longer text is not looked up.
constexpr std::size_t kLongestLabel = 200;

}  // namespace

namespace {

// The words of a text that hold a letter (or a byte of another script), as far as `most` + 1.
std::size_t Words(std::string_view text, std::size_t most) {
  std::size_t words = 0;
  bool in = false, letter = false;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool blank = IsAsciiSpace(c);
    if (blank) {
      if (in && letter && ++words > most) return words;
      in = letter = false;
    } else {
      in = true;
      letter = letter || b >= 0x80 || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
    }
  }
  return words + (in && letter ? 1 : 0);
}

// The most words a label of the table has.
std::size_t MostLabelWords() {
  static const std::size_t most = [] {
    std::size_t m = 0;
    for (const BoilerplateWord& w : BoilerplateWords()) {
      if (w.seen == Label) m = std::max(m, Words(LabelKey(w.word), SIZE_MAX));
    }
    return m;
  }();
  return most;
}

}  // namespace

std::optional<Boilerplate> LabelOf(std::string_view text) {
  // Every word of a text between blanks holds a word of its key, but for a symbol of some other
  // script ("…", "»"): a text of more words than any label and a couple of symbols is none.
  const std::size_t most = MostLabelWords() + 2;
  if (text.size() > kLongestLabel || Words(text, most) > most) return std::nullopt;
  const auto at = Labels().find(LabelKey(text));
  if (at == Labels().end()) return std::nullopt;
  return at->second;
}

std::size_t LongestLabel() {
  static const std::size_t longest = [] {
    std::size_t most = 0;
    for (const BoilerplateWord& w : BoilerplateWords()) {
      std::size_t chars = 0;
      for (char c : w.word) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != ' ' ? 1 : 0;
      if (w.seen == Label) most = std::max(most, chars);
    }
    return most;
  }();
  return longest;
}

bool RelatedLead(std::string_view text) {
  if (text.size() > kLongestLabel) return false;
  const std::string key = LabelKey(text);
  for (std::size_t space = key.find(' '); space != std::string::npos; space = key.find(' ', space + 1)) {
    const auto at = Labels().find(key.substr(0, space));
    if (at != Labels().end() && at->second == Boilerplate::Related) return true;
  }
  return false;
}

}  // namespace nd::feeds::extraction

namespace nd::feeds::extraction {

namespace {

const std::unordered_map<std::string, Seen>& Leads() {
  static const std::unordered_map<std::string, Seen> leads = [] {
    std::unordered_map<std::string, Seen> out;
    for (const BoilerplateWord& w : BoilerplateWords()) {
      if (w.seen == Credit || w.seen == Lead) out.emplace(LabelKey(w.word), w.seen);
    }
    return out;
  }();
  return leads;
}

}  // namespace

bool CreditWord(std::string_view text) {
  const std::size_t from = text.find_first_not_of(" \t\n\r");
  if (from == std::string_view::npos) return false;
  const std::size_t to = text.find_first_of(" \t\n\r:", from);
  const std::string_view word = text.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
  return word.size() <= 24 && Leads().contains(LabelKey(word));
}

bool CreditLine(std::string_view text, bool top) {
  const auto& leads = Leads();
  if (text.size() > 400 || !CreditWord(text)) return false;
  // The line's words, apart at blanks; a word of no letters (a date, a dash) is passed over.
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < text.size() && !(text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
    if (j > i && !LabelKey(text.substr(i, j - i)).empty()) words.push_back(text.substr(i, j - i));
    i = j;
  }
  if (words.size() < 2 || words.size() > 9) return false;
  const std::string_view first = words[0];
  const std::string_view rest = text.substr(static_cast<std::size_t>(first.data() - text.data()) + first.size());
  const std::size_t next = rest.find_first_not_of(" \t\n\r");
  const bool colon = first.ends_with(':') || (next != std::string_view::npos && rest[next] == ':');
  const auto lead = leads.find(LabelKey(first));
  if (lead == leads.end()) return false;
  if (colon) return true;
  if (lead->second != Lead || !top || words.size() > 7) return false;
  // Names: every word capitalised but those that join them.
  for (std::size_t k = 1; k < words.size(); ++k) {
    const std::string key = LabelKey(words[k]);
    if (key == "und" || key == "and" || key == "et" || key == "y" || key == "e" || key == "i" || key == "en") continue;
    std::size_t at = 0;
    while (at < words[k].size() && !IsWordByte(words[k][at]) && static_cast<unsigned char>(words[k][at]) < 0x80) ++at;
    if (at == words[k].size()) continue;
    if (!u_isupper(static_cast<UChar32>(NextCodePoint(words[k], at)))) return false;
  }
  const char end = text.find_last_not_of(" \t\n\r") == std::string_view::npos ? ' ' : text[text.find_last_not_of(" \t\n\r")];
  return end != '.' && end != '!' && end != '?';
}

}  // namespace nd::feeds::extraction
