#include "feeds/text/Cp437Text.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "feeds/text/Utf8.h"
#include "shared/Cp437.h"

namespace nd::feeds {

namespace {

// Punctuation and spacing that code page 437 lacks but ASCII says well enough. Empty: dropped.
std::optional<std::string_view> AsciiFor(char32_t cp) {
  switch (cp) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x2039: case 0x203A: case 0x02BC:
      return cp == 0x2039 ? "<" : cp == 0x203A ? ">" : "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033:
      return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:
      return "-";
    case 0x2026:
      return "...";
    case 0x00A0: case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005: case 0x2006:
    case 0x2007: case 0x2008: case 0x2009: case 0x200A: case 0x202F: case 0x205F: case 0x3000:
      return " ";
    case 0x00AD: case 0x200B: case 0x200C: case 0x200D: case 0x2060: case 0xFEFF: case 0x200E: case 0x200F:
      return "";
    case 0x20AC:
      return "EUR";
    case 0x2022:
      return "*";
    case 0x2122:
      return "TM";
    case 0xFFFD:
      return "?";
    default:
      return std::nullopt;
  }
}

// The byte for a character, when a news file may hold it.
std::optional<char> DirectByte(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<char>(cp);
  if (cp < 0x80) return std::nullopt;
  const auto byte = Cp437FromCodePoint(cp);
  if (!byte || *byte < 0x80 || *byte == 0xFF) return std::nullopt;
  return static_cast<char>(*byte);
}

// Writes a character that needs no transliteration; false when it does.
bool WriteSimple(std::string& out, char32_t cp) {
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
    if (cp == '\t') out.push_back(' ');
    return true;  // control characters are dropped
  }
  if (const auto byte = DirectByte(cp)) {
    out.push_back(*byte);
    return true;
  }
  if (const auto ascii = AsciiFor(cp)) {
    out.append(*ascii);
    return true;
  }
  return false;
}

// Emoji and other pictures, and what builds emoji sequences (skin tones, flags' letters, the emoji
// variation selector, keycaps, tags): no letter stands for them, so they are left out, not shown as "?".
bool IsPictograph(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  if (cp < 0x80) return false;
  return u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) || u_hasBinaryProperty(c, UCHAR_EMOJI_COMPONENT) ||
         u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR) || u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER) ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || u_charType(c) == U_OTHER_SYMBOL;
}

// ICU's transliterators are slow to build (Any-Latin gathers dozens of scripts): each is built the
// first time a text needs it, and only then.
class Transliterators {
 public:
  // Another script's letters in Latin; unchanged when ICU has no transliterator.
  static void ToLatin(icu::UnicodeString& text) {
    static const std::unique_ptr<icu::Transliterator> anyLatin = Make("Any-Latin");
    if (anyLatin) anyLatin->transliterate(text);
  }
  // One character in ASCII, or nothing when Latin-ASCII leaves it as it is. Latin-ASCII reads only
  // Latin letters and the characters all scripts share (punctuation, symbols, marks): only they cost
  // a transliteration, each once, so what is remembered stays a few thousand characters at most.
  static const std::string* InAscii(char32_t cp) {
    static const std::unique_ptr<icu::Transliterator> latinAscii = Make("Latin-ASCII");
    static std::unordered_map<char32_t, std::optional<std::string>> done;
    const auto c = static_cast<UChar32>(cp);
    const auto type = u_charType(c);
    if (!latinAscii || type == U_UNASSIGNED || type == U_PRIVATE_USE_CHAR || type == U_SURROGATE) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    if (script != USCRIPT_LATIN && script != USCRIPT_COMMON && script != USCRIPT_INHERITED) return nullptr;
    auto [it, fresh] = done.try_emplace(cp);
    if (fresh) {
      icu::UnicodeString one(static_cast<UChar32>(cp));
      latinAscii->transliterate(one);
      if (one != icu::UnicodeString(static_cast<UChar32>(cp))) {
        std::string utf8;
        one.toUTF8String(utf8);
        it->second = std::move(utf8);
      }
    }
    return it->second ? &*it->second : nullptr;
  }
  static const icu::Normalizer2* Nfc() {
    static const icu::Normalizer2* nfc = [] {
      UErrorCode status = U_ZERO_ERROR;
      const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
      return U_SUCCESS(status) ? n : nullptr;
    }();
    return nfc;
  }

 private:
  static std::unique_ptr<icu::Transliterator> Make(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(id, UTRANS_FORWARD, status));
    if (U_FAILURE(status)) t.reset();
    return t;
  }
};

void Compose(icu::UnicodeString& text) {
  if (const auto* nfc = Transliterators::Nfc()) {
    UErrorCode status = U_ZERO_ERROR;
    // Most text is composed already, and a text of many short lines comes here once a line: the
    // check costs far less than a normalization into a new string and its copy back.
    if (nfc->isNormalized(text, status) && U_SUCCESS(status)) return;
    status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_SUCCESS(status)) text = composed;
  }
}

// ICU's u_getCombiningClass() asks for its normalizer at every call, and a text of other scripts asks
// it a few times a character: the normalizer is kept here.
std::uint8_t CombiningClass(UChar32 c) {
  static const icu::Normalizer2* nfd = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return nfd ? nfd->getCombiningClass(c) : 0;
}

// What UnicodeString::char32At() reads, without a call into the library a character.
UChar32 CodePointAt(const icu::UnicodeString& text, int32_t k) {
  UChar32 c = 0;
  U16_GET(text.getBuffer(), 0, k, text.length(), c);
  return c;
}

bool IsMark(UChar32 c) {
  const auto type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

enum class Written { Some, Dropped };

Written WriteLastResort(std::string& out, char32_t cp) {
  if (WriteSimple(out, cp)) return Written::Some;
  if (const std::string* ascii = Transliterators::InAscii(cp)) {
    for (std::size_t k = 0; k < ascii->size();) {
      const char32_t c = NextCodePoint(*ascii, k);
      if (c == cp || !WriteSimple(out, c)) out.push_back('?');
    }
    if (ascii->empty() && u_isalnum(static_cast<UChar32>(cp))) out.push_back('?');
    return Written::Some;
  }
  if (IsPictograph(cp)) return Written::Dropped;
  // A mark no letter took in: the letter it belongs to is written already.
  if (CombiningClass(static_cast<UChar32>(cp)) != 0 || IsMark(static_cast<UChar32>(cp))) return Written::Some;
  out.push_back('?');
  return Written::Some;
}

// Whether ICU can write a script's letters in Latin. Any-Latin looks for a script's transliterator
// at every change of script and spends a long time on one it does not have.
bool HasLatinForm(UScriptCode script) {
  static std::array<std::int8_t, USCRIPT_CODE_LIMIT> known{};  // 0 not asked yet, 1 yes, -1 no
  if (script < 0 || script >= USCRIPT_CODE_LIMIT || script == USCRIPT_LATIN) return false;
  std::int8_t& answer = known[static_cast<std::size_t>(script)];
  if (answer == 0) answer = icu::Transliterator::countAvailableVariants(uscript_getName(script), "Latin") > 0 ? 1 : -1;
  return answer > 0;
}

// A run of letters of one script at least one of which code page 437 lacks goes through Any-Latin as
// a whole, so that a word of another script is transliterated in its context, and is then written
// character by character. Short runs, words mostly, are remembered: a text says the same words often.
// Looked up by a view of the text, so that a text found costs no copy of it.
template <typename Char>
struct ViewHash {
  using is_transparent = void;
  std::size_t operator()(std::basic_string_view<Char> text) const { return std::hash<std::basic_string_view<Char>>{}(text); }
};

void WriteTransliterated(std::string& out, const icu::UnicodeString& text, int32_t start, int32_t length,
                         UScriptCode script) {
  static std::unordered_map<std::u16string, std::string, ViewHash<char16_t>, std::equal_to<>> words;
  constexpr int32_t kWordLength = 16;
  constexpr std::size_t kWords = 8192;
  const bool word = length <= kWordLength;
  const std::u16string_view key(text.getBuffer() + start, static_cast<std::size_t>(length));
  if (word) {
    if (const auto it = words.find(key); it != words.end()) {
      out.append(it->second);
      return;
    }
  }
  icu::UnicodeString latin(text, start, length);
  if (HasLatinForm(script)) {
    Transliterators::ToLatin(latin);
    Compose(latin);
  }
  const std::size_t before = out.size();
  for (int32_t k = 0; k < latin.length();) {
    const UChar32 c = CodePointAt(latin, k);
    k += U16_LENGTH(c);
    WriteLastResort(out, static_cast<char32_t>(c));
  }
  if (word) {
    if (words.size() >= kWords) words.clear();
    words.emplace(std::u16string(key), out.substr(before));
  }
}

UScriptCode ScriptOf(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  return U_SUCCESS(status) ? script : USCRIPT_UNKNOWN;
}

// A letter or mark of a word; not the marks that build emoji (variation selectors, the keycap).
bool IsRunCharacter(UChar32 c) {
  return c >= 0x80 && (u_isalpha(c) || CombiningClass(c) != 0 || IsMark(c)) && !(c >= 0xFE00 && c <= 0xFE0F) &&
         c != 0x20E3 && !(c >= 0xE0100 && c <= 0xE01EF);
}

// No letter carries more than this many combining marks in a row (Unicode's stream-safe limit): the
// rest are left out. Composing sorts a letter's marks, which takes time by the square of their number.
constexpr int kMostMarks = 30;

void LimitMarks(icu::UnicodeString& text) {
  int marks = 0;
  bool tooMany = false;
  for (int32_t k = 0; k < text.length() && !tooMany;) {
    const UChar32 c = CodePointAt(text, k);
    k += U16_LENGTH(c);
    marks = CombiningClass(c) != 0 ? marks + 1 : 0;
    tooMany = marks > kMostMarks;
  }
  if (!tooMany) return;
  icu::UnicodeString out;
  marks = 0;
  for (int32_t k = 0; k < text.length();) {
    const UChar32 c = CodePointAt(text, k);
    k += U16_LENGTH(c);
    marks = CombiningClass(c) != 0 ? marks + 1 : 0;
    if (marks <= kMostMarks) out.append(c);
  }
  text = out;
}

// A run goes to Any-Latin in pieces of about this many UTF-16 units, cut where no mark follows:
// transliteration edits the text in place, which takes time by the square of the length of a run.
constexpr int32_t kRunPiece = 256;

// What a short text is, to be remembered whole, and how many are remembered at most.
constexpr std::size_t kShortText = 24;
constexpr std::size_t kShortTexts = 8192;

// The text's bytes when every character is ASCII or one code page 437 has; false as soon as one is not.
bool AppendDirect(std::string& out, std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead < 0x80) {
      ++at;
      if (lead >= 0x20 && lead < 0x7F) {
        out.push_back(static_cast<char>(lead));
      } else if (lead == '\t') {
        out.push_back(' ');
      }
      continue;
    }
    const auto byte = DirectByte(NextCodePoint(utf8, at));
    if (!byte) return false;
    out.push_back(*byte);
  }
  return true;
}

// The text's characters one by one, other scripts' runs through ICU.
void AppendTransliterated(std::string& out, std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  LimitMarks(text);
  Compose(text);
  // After a pictograph left out where a blank stood before it, the blank after it goes too.
  bool dropBlank = false;
  int32_t k = 0;
  while (k < text.length()) {
    const UChar32 read = CodePointAt(text, k);
    const auto c = static_cast<UChar32>(FromC1Control(static_cast<char32_t>(read)));
    const bool blank = c == ' ' || c == '\t';
    if (blank && dropBlank) {
      dropBlank = false;
      k += 1;
      continue;
    }
    dropBlank = dropBlank && !blank;
    if (c != read) {
      k += 1;
      WriteLastResort(out, static_cast<char32_t>(c));
      continue;
    }
    if (!IsRunCharacter(c)) {
      k += U16_LENGTH(c);
      const bool leading = out.empty() || out.back() == ' ';
      if (WriteLastResort(out, static_cast<char32_t>(c)) == Written::Dropped) dropBlank = dropBlank || leading;
      continue;
    }
    // A run of non-ASCII letters and marks of one script: kept byte for byte when code page 437 has
    // all of them.
    const int32_t start = k;
    bool allDirect = true;
    UScriptCode script = USCRIPT_COMMON;
    while (k < text.length()) {
      const UChar32 r = CodePointAt(text, k);
      if (!IsRunCharacter(r) || (k - start >= kRunPiece && !IsMark(r)) || k - start >= 2 * kRunPiece) break;
      const UScriptCode own = ScriptOf(r);
      if (own != USCRIPT_COMMON && own != USCRIPT_INHERITED) {
        if (script != USCRIPT_COMMON && own != script) break;
        script = own;
      }
      if (!DirectByte(static_cast<char32_t>(r))) allDirect = false;
      k += U16_LENGTH(r);
    }
    if (allDirect) {
      for (int32_t j = start; j < k;) {
        const UChar32 r = CodePointAt(text, j);
        j += U16_LENGTH(r);
        out.push_back(*DirectByte(static_cast<char32_t>(r)));
      }
    } else {
      WriteTransliterated(out, text, start, k - start, script);
    }
  }
}

}  // namespace

std::string ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Plain ASCII, by far the most text, needs no Unicode work: up to the character before the first
  // other one, which a combining mark may still belong to. Printable characters are copied a run at a
  // time: an expanded preformatted line is mostly blanks.
  std::size_t ascii = 0;
  for (;;) {
    std::size_t end = ascii;
    while (end < utf8.size() && utf8[end] >= 0x20 && utf8[end] < 0x7F) ++end;
    out.append(utf8.data() + ascii, end - ascii);
    ascii = end;
    if (ascii == utf8.size() || static_cast<unsigned char>(utf8[ascii]) >= 0x80) break;
    if (utf8[ascii] == '\t') out.push_back(' ');
    ++ascii;  // other control characters are dropped
  }
  if (ascii == utf8.size()) return out;
  if (ascii > 0) {
    const char last = utf8[ascii - 1];
    if ((last >= 0x20 && last < 0x7F) || last == '\t') out.pop_back();
  }
  const std::size_t i = ascii > 0 ? ascii - 1 : 0;
  // Nor does text whose every character code page 437 has as it stands (accented Latin letters, box
  // drawing): such characters are composed already, and no mark follows them.
  const std::size_t kept = out.size();
  if (AppendDirect(out, utf8.substr(i))) return out;
  out.resize(kept);

  // A text of many short lines (a word and a break, line after line) comes here once a line, and the
  // Unicode work costs a fixed amount a call, many times a short line's own: short texts are
  // remembered, as words are.
  if (utf8.size() <= kShortText) {
    static std::unordered_map<std::string, std::string, ViewHash<char>, std::equal_to<>> shortTexts;
    if (const auto it = shortTexts.find(utf8); it != shortTexts.end()) return it->second;
    AppendTransliterated(out, utf8.substr(i));
    if (shortTexts.size() >= kShortTexts) shortTexts.clear();
    shortTexts.emplace(std::string(utf8), out);
    return out;
  }
  AppendTransliterated(out, utf8.substr(i));
  return out;
}

}  // namespace nd::feeds
