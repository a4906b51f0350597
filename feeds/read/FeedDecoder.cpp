#include "feeds/read/FeedDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "shared/AsciiCase.h"
#include "feeds/text/Utf8.h"

namespace nd::feeds {

namespace {

// Enough of the start to hold a byte-order mark and any sensible XML declaration.
constexpr std::size_t kSniffBytes = 1024;

std::string Canonical(std::string_view name) {
  std::string lower = LowerCased(name);
  while (!lower.empty() && (lower.back() == ' ' || lower.back() == '"' || lower.back() == '\'')) lower.pop_back();
  while (!lower.empty() && (lower.front() == ' ' || lower.front() == '"' || lower.front() == '\'')) lower.erase(0, 1);
  static constexpr std::array<std::string_view, 12> latin1 = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1",
                                                              "latin-1", "l1", "cp819", "ibm819", "us-ascii",
                                                              "ascii", "iso-ir-100", "iso_8859-1:1987"};
  for (auto alias : latin1) {
    if (lower == alias) return "windows-1252";
  }
  if (lower == "utf-8" || lower == "utf8" || lower == "unicode-1-1-utf-8") return "UTF-8";
  return lower;
}

// Every byte the converter cannot read becomes U+FFFD (ICU's own substitute for single-byte code
// pages is U+001A, which would end a news file and is no XML character).
void ReplacementCallback(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                         UErrorCode* error) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  static const UChar replacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// Whether any of eight bytes is not printable ASCII: at or above 0x80, or below 0x20.
bool AnyOutsidePrintableAscii(std::uint64_t eight) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  constexpr std::uint64_t kBlank = 0x2020202020202020u;
  return ((eight | ((eight - kBlank) & ~eight)) & kHigh) != 0;
}

// A character XML forbids (C0 controls but tab and line ends, U+FFFE, U+FFFF): one would stop the
// parse, and no feed means one.
bool ForbiddenInXml(char32_t cp) { return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF; }

// Checked UTF-8 onto `out`, characters XML forbids dropped: a sequence cut by the end of `bytes` waits
// in `pending` unless `flush`. Printable ASCII, nearly all of a feed, is looked at eight bytes at a time.
void CheckUtf8(std::string_view bytes, bool flush, std::string& out, std::string& pending) {
  out.reserve(out.size() + bytes.size());
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    std::size_t end = i;
    for (std::uint64_t eight; end + 8 <= size; end += 8) {
      std::memcpy(&eight, data + end, 8);
      if (AnyOutsidePrintableAscii(eight)) break;
    }
    while (end < size && static_cast<unsigned char>(data[end]) >= 0x20 && static_cast<unsigned char>(data[end]) < 0x80) ++end;
    out.append(data + i, end - i);
    i = end;
    if (i == size) break;
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x20) {
      if (!ForbiddenInXml(b)) out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const std::size_t length = Utf8Length(b);
    if (!flush && length > 1 && i + length > bytes.size()) {
      // Only wait if what is there could still start a valid sequence.
      bool prefix = true;
      for (std::size_t k = i + 1; k < bytes.size(); ++k) prefix = prefix && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
      if (prefix) {
        pending.assign(bytes.substr(i));
        break;
      }
    }
    std::size_t at = i;
    const char32_t cp = NextCodePoint(bytes, at);
    if (cp == 0xFFFD && at == i + 1) {
      // One replacement for the lead byte and the continuation bytes that followed it.
      for (std::size_t k = 1; k < length && at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80; ++k) ++at;
      AppendUtf8(out, 0xFFFD);
    } else if (ForbiddenInXml(cp)) {
      AppendUtf8(out, 0xFFFD);
    } else {
      out.append(bytes.substr(i, at - i));
    }
    i = at;
  }
}

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Where a page's <meta> charset may be: browsers look at the first 1024 bytes; pages that put a long
// script or style first get a little more.
constexpr std::size_t kMetaSniffBytes = 4096;

std::string MetaCharset(std::string_view bytes) {
  const std::string head = LowerCased(bytes.substr(0, kMetaSniffBytes));
  for (auto at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const auto end = head.find('>', at);
    const std::string_view tag = std::string_view(head).substr(at, end == std::string::npos ? std::string::npos : end - at);
    const auto cs = tag.find("charset");
    if (cs == std::string_view::npos) continue;
    std::size_t i = cs + 7;
    while (i < tag.size() && IsHtmlSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && (IsHtmlSpace(tag[i]) || tag[i] == '"' || tag[i] == '\'')) ++i;
    std::string name;
    while (i < tag.size() && name.size() < 40 &&
           (std::isalnum(static_cast<unsigned char>(tag[i])) || tag[i] == '-' || tag[i] == '_' || tag[i] == '.' || tag[i] == ':')) {
      name.push_back(tag[i++]);
    }
    // A page that reached us as bytes is not UTF-16 whatever its <meta> says (it could not say so).
    if (name.starts_with("utf-16")) name = "utf-8";
    if (!name.empty()) return name;
  }
  return {};
}

// Text that is valid UTF-8 and uses it: a page in a legacy encoding all but never is.
bool PlainlyUtf8(std::string_view bytes) {
  bool multibyte = false;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t from = i;
    if (NextCodePoint(bytes, i) == 0xFFFD && i == from + 1) return false;
    multibyte = true;
  }
  return multibyte;
}

}  // namespace

struct FeedDecoder::Converter {
  UConverter* cnv = nullptr;
  ~Converter() {
    if (cnv) ucnv_close(cnv);
  }
};

std::string DeclaredEncoding(std::string_view start) {
  if (!start.starts_with("<?xml")) return {};
  const auto end = start.find("?>");
  const std::string_view decl = start.substr(0, end);
  const auto at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  std::size_t i = at + 8;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i >= decl.size() || decl[i] != '=') return {};
  ++i;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  const char quote = decl[i++];
  const auto close = decl.find(quote, i);
  if (close == std::string_view::npos || close - i > 40) return {};
  return std::string(decl.substr(i, close - i));
}

FeedDecoder::FeedDecoder(std::string httpCharset, Document document)
    : httpCharset_(std::move(httpCharset)), page_(document == Document::kPage) {}

FeedDecoder::~FeedDecoder() = default;

void FeedDecoder::Start(std::string& out) {
  started_ = true;
  const std::string_view head = pending_;
  std::string name;
  std::size_t skip = 0;
  if (head.starts_with("\xEF\xBB\xBF")) {
    name = "UTF-8";
    skip = 3;
  } else if (head.starts_with("\xFE\xFF")) {
    name = "UTF-16BE";
    skip = 2;
  } else if (head.starts_with("\xFF\xFE")) {
    name = "UTF-16LE";
    skip = 2;
  } else if (head.starts_with(std::string_view("<\0?\0", 4))) {
    name = "UTF-16LE";
  } else if (head.starts_with(std::string_view("\0<\0?", 4))) {
    name = "UTF-16BE";
  } else if (!httpCharset_.empty()) {
    name = Canonical(httpCharset_);
  } else if (std::string meta = page_ ? MetaCharset(head) : std::string(); !meta.empty()) {
    // A page saved from a browser is written out as UTF-8 but keeps the <meta> of the encoding it
    // was served in.
    name = Canonical(PlainlyUtf8(head) ? "utf-8" : meta);
  } else {
    name = Canonical(DeclaredEncoding(head));
  }
  if (name.empty() || name == "UTF-8") {
    encoding_ = "UTF-8";
  } else {
    auto converter = std::make_unique<Converter>();
    UErrorCode status = U_ZERO_ERROR;
    converter->cnv = ucnv_open(name.c_str(), &status);
    if (U_SUCCESS(status)) {
      ucnv_setToUCallBack(converter->cnv, ReplacementCallback, nullptr, nullptr, nullptr, &status);
      converter_ = std::move(converter);
      encoding_ = name;
    } else {
      encoding_ = "UTF-8";  // an encoding nobody knows: read as UTF-8, bad bytes replaced
    }
  }
  std::string bytes = pending_.substr(skip);
  pending_.clear();
  Convert(bytes, false, out);
}

void FeedDecoder::Decode(std::string_view bytes, std::string& out) {
  if (!started_) {
    pending_.append(bytes);
    if (page_) return;  // a page's encoding may need all of it
    if (pending_.size() >= kSniffBytes || pending_.find("?>") != std::string::npos ||
        (pending_.size() >= 5 && !pending_.starts_with("<?xml") && !pending_.starts_with("\xEF\xBB\xBF") &&
         pending_[0] != '\0' && pending_[1] != '\0')) {
      Start(out);
    }
    return;
  }
  Convert(bytes, false, out);
}

void FeedDecoder::Finish(std::string& out) {
  if (!started_) Start(out);
  Convert({}, true, out);
}

void FeedDecoder::Convert(std::string_view bytes, bool flush, std::string& out) {
  const std::size_t from = out.size();
  if (!converter_) {
    if (!pending_.empty()) {
      // The sequence the last chunk cut is finished with the continuation bytes this one starts with
      // and read alone, so the rest of the chunk is read where it is rather than copied behind it.
      const std::size_t length = Utf8Length(static_cast<std::uint8_t>(pending_[0]));
      std::size_t take = 0;
      while (pending_.size() + take < length && take < bytes.size() && (static_cast<unsigned char>(bytes[take]) & 0xC0) == 0x80) {
        ++take;
      }
      std::string cut = std::move(pending_);
      pending_.clear();
      cut.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      CheckUtf8(cut, flush || !bytes.empty(), out, pending_);
    }
    CheckUtf8(bytes, flush, out, pending_);
  } else {
    std::array<UChar, 8192> buffer{};
    const char* source = bytes.data();
    const char* sourceEnd = bytes.data() + bytes.size();
    for (;;) {
      UChar* target = buffer.data();
      UErrorCode status = U_ZERO_ERROR;
      ucnv_toUnicode(converter_->cnv, &target, buffer.data() + buffer.size(), &source, sourceEnd, nullptr, flush, &status);
      for (UChar* p = buffer.data(); p < target; ++p) {
        const char32_t unit = *p;
        if (highSurrogate_ != 0) {
          const char32_t high = highSurrogate_;
          highSurrogate_ = 0;
          if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            continue;
          }
          AppendUtf8(out, 0xFFFD);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          highSurrogate_ = unit;  // its pair may come with the next buffer
          continue;
        }
        if (!ForbiddenInXml(unit)) AppendUtf8(out, unit);
      }
      if (status != U_BUFFER_OVERFLOW_ERROR) break;
    }
    if (flush && highSurrogate_ != 0) {
      AppendUtf8(out, 0xFFFD);
      highSurrogate_ = 0;
    }
  }
  if (atStart_ && out.size() > from) {
    if (std::string_view(out).substr(from).starts_with("\xEF\xBB\xBF")) out.erase(from, 3);
    atStart_ = false;
  }
}

}  // namespace nd::feeds
