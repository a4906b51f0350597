#include "feeds/Cp437Text.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>

#include "feeds/Utf8.h"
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

// ICU's transliterators are slow to build (Any-Latin gathers dozens of scripts): each is built the
// first time a text needs it, and only then.
class Transliterators {
 public:
  // Another script's letters in Latin; unchanged when ICU has no transliterator.
  static void ToLatin(icu::UnicodeString& text) {
    static const std::unique_ptr<icu::Transliterator> anyLatin = Make("Any-Latin");
    if (anyLatin) anyLatin->transliterate(text);
  }
  static void ToAscii(icu::UnicodeString& text) {
    static const std::unique_ptr<icu::Transliterator> latinAscii = Make("Latin-ASCII");
    if (latinAscii) latinAscii->transliterate(text);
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

void WriteLastResort(std::string& out, char32_t cp) {
  if (WriteSimple(out, cp)) return;
  icu::UnicodeString one(static_cast<UChar32>(cp));
  Transliterators::ToAscii(one);
  bool any = false;
  for (int32_t k = 0; k < one.length();) {
    const UChar32 c = one.char32At(k);
    k += U16_LENGTH(c);
    if (static_cast<char32_t>(c) == cp || !WriteSimple(out, static_cast<char32_t>(c))) {
      out.push_back('?');
    }
    any = true;
  }
  if (!any && u_isalnum(static_cast<UChar32>(cp))) out.push_back('?');
}

// A run of letters at least one of which code page 437 lacks goes through Any-Latin as a whole, so
// that a word of another script is transliterated in its context, and is then written character by
// character.
void WriteTransliterated(std::string& out, const icu::UnicodeString& run) {
  icu::UnicodeString latin(run);
  Transliterators::ToLatin(latin);
  if (const auto* nfc = Transliterators::Nfc()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc->normalize(latin, status);
    if (U_SUCCESS(status)) latin = composed;
  }
  for (int32_t k = 0; k < latin.length();) {
    const UChar32 c = latin.char32At(k);
    k += U16_LENGTH(c);
    WriteLastResort(out, static_cast<char32_t>(c));
  }
}

bool IsRunCharacter(UChar32 c) { return c >= 0x80 && (u_isalpha(c) || u_getCombiningClass(c) != 0 || u_charType(c) == U_NON_SPACING_MARK || u_charType(c) == U_COMBINING_SPACING_MARK || u_charType(c) == U_ENCLOSING_MARK); }

}  // namespace

std::string ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Plain ASCII, by far the most text, needs no Unicode work: up to the character before the first
  // other one, which a combining mark may still belong to.
  std::size_t ascii = 0;
  while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
  const std::size_t i = ascii == utf8.size() ? ascii : ascii > 0 ? ascii - 1 : 0;
  for (std::size_t k = 0; k < i; ++k) {
    const char c = utf8[k];
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(c);
    } else if (c == '\t') {
      out.push_back(' ');
    }
  }
  if (i == utf8.size()) return out;

  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data() + i, static_cast<int32_t>(utf8.size() - i)));
  if (const auto* nfc = Transliterators::Nfc()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_SUCCESS(status)) text = composed;
  }
  int32_t k = 0;
  while (k < text.length()) {
    const auto c = static_cast<UChar32>(FromC1Control(static_cast<char32_t>(text.char32At(k))));
    if (c != text.char32At(k)) {
      k += 1;
      WriteLastResort(out, static_cast<char32_t>(c));
      continue;
    }
    if (!IsRunCharacter(c)) {
      k += U16_LENGTH(c);
      WriteLastResort(out, static_cast<char32_t>(c));
      continue;
    }
    // A run of non-ASCII letters and marks: kept byte for byte when code page 437 has all of them.
    const int32_t start = k;
    bool allDirect = true;
    while (k < text.length()) {
      const UChar32 r = text.char32At(k);
      if (!IsRunCharacter(r)) break;
      if (!DirectByte(static_cast<char32_t>(r))) allDirect = false;
      k += U16_LENGTH(r);
    }
    if (allDirect) {
      for (int32_t j = start; j < k;) {
        const UChar32 r = text.char32At(j);
        j += U16_LENGTH(r);
        out.push_back(*DirectByte(static_cast<char32_t>(r)));
      }
    } else {
      WriteTransliterated(out, icu::UnicodeString(text, start, k - start));
    }
  }
  return out;
}

}  // namespace nd::feeds
