// The mender's steps that Mend calls on: the elements open, a start tag's attributes, references,
// end tags, and the CDATA marks of a run.
#include <libxml/HTMLparser.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "feeds/read/XmlMender.h"
#include "feeds/read/XmlMenderChars.h"

namespace nd::feeds {

using namespace mending;

std::string_view CDataTarget() {
  static const std::string target = [] {
    unsigned char bytes[8] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
      const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got < sizeof bytes) {
      // No random source: the clock's nanoseconds and where this run's stack lies are as hard for a
      // feed to know.
      std::uint64_t mix = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (reinterpret_cast<std::uintptr_t>(&got) * 0x9E3779B97F4A7C15ull);
      for (unsigned char& b : bytes) b ^= static_cast<unsigned char>(mix >>= 8);
    }
    std::string out = "newsdawn-cdata-";
    for (unsigned char b : bytes) {
      out.push_back("0123456789abcdef"[b >> 4]);
      out.push_back("0123456789abcdef"[b & 15]);
    }
    return out;
  }();
  return target;
}

void XmlMender::Open(std::string&& name) {
  if (deeper_ == 0 && open_.size() < kScanned) {
    open_.push_back(std::move(name));
    return;
  }
  if (deeper_ > 0 || open_.size() >= kMaxOpen) {
    ++deeper_;
    return;
  }
  {
    auto named = openNamed_.find(name);
    if (named == openNamed_.end()) {
      // A name no element open has is kept at nought, as the few names of a feed come again and
      // again; those of elements all closed go once there are many of them.
      if (openNamed_.size() >= 4 * kMaxOpen) std::erase_if(openNamed_, [](const auto& entry) { return entry.second == 0; });
      named = openNamed_.emplace(name, 0).first;
    }
    ++named->second;
  }
  open_.push_back(std::move(name));
}

void XmlMender::CloseInnermost() {
  if (open_.size() > kScanned) --openNamed_.find(open_.back())->second;
  open_.pop_back();
}

bool XmlMender::IsOpen(std::string_view name) const {
  for (std::size_t k = 0; k < open_.size() && k < kScanned; ++k) {
    if (open_[k] == name) return true;
  }
  if (open_.size() <= kScanned) return false;
  const auto named = openNamed_.find(name);
  return named != openNamed_.end() && named->second > 0;
}

// A start tag's value has ended: after the last attribute kept, the rest of the tag is dropped.
void XmlMender::AttributeDone() {
  if (closing_ || pending_.empty() || ++attributes_ < kMaxAttributes) return;
  state_ = State::DropAttributes;
  quote_ = 0;
  dropping_ = dropped_ = false;
}

void XmlMender::Replace(std::string_view text, std::size_t at, std::size_t length, std::string_view with, bool fault) {
  out_.append(text.substr(copied_, at - copied_));
  out_.append(with);
  copied_ = at + length;
  changed_ = true;
  if (fault) ++mended_;
}

// The reference `text[at]` ('&') starts: kept, a bare '&', or mended into `replacement_`; `length`
// is how many bytes it covers.
XmlMender::Reference XmlMender::CheckReference(std::string_view text, std::size_t at, bool last, std::size_t& length) {
  std::size_t i = at + 1;
  const std::size_t end = std::min(text.size(), at + kMaxReference);
  const bool more = !last && end == text.size() && end < at + kMaxReference;  // the piece ends before the reference would
  if (i < end && text[i] == '#') {
    ++i;
    const bool hex = i < end && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    std::uint32_t value = 0;
    const std::size_t digits = i;
    for (; i < end; ++i) {
      const char c = text[i];
      const int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) break;
      if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (i == end) return more ? Reference::NeedMore : Reference::Bare;
    if (i == digits || text[i] != ';') return Reference::Bare;
    length = i + 1 - at;
    if (XmlCharacter(value)) return Reference::Keep;
    replacement_.clear();  // a character no XML document may hold
    return Reference::Replaced;
  }
  if (i == end) return more ? Reference::NeedMore : Reference::Bare;
  if (!NameStart(static_cast<unsigned char>(text[i]))) return Reference::Bare;
  while (i < end && NameChar(static_cast<unsigned char>(text[i]))) ++i;
  if (i == end) return more ? Reference::NeedMore : Reference::Bare;
  if (text[i] != ';') return Reference::Bare;
  length = i + 1 - at;
  const std::string_view name = text.substr(at + 1, i - at - 1);
  static constexpr std::pair<std::string_view, std::string_view> kOwn[] = {
      {"amp", "&#38;"}, {"lt", "&#60;"}, {"gt", "&#62;"}, {"quot", "&#34;"}, {"apos", "&#39;"}};
  for (const auto& [own, numeric] : kOwn) {
    if (name != own) continue;
    if (!numericOwn_) return Reference::Keep;
    replacement_ = numeric;
    return Reference::Numeric;
  }
  const std::string copy(name);
  if (const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(copy.c_str()))) {
    replacement_ = "&#" + std::to_string(entity->value) + ";";
    return Reference::Replaced;
  }
  // A name neither knows: the document's own (never expanded) or a fault the parser reports.
  return Reference::Keep;
}

// An end tag at `at` whose name is `name`: it closes the innermost element of that name, and the
// elements left open inside it are closed first ("<b>bold</title>"); an end tag that closes nothing
// is dropped.
XmlMender::EndTagIs XmlMender::EndTag(std::string_view text, std::size_t at, std::string_view name, bool last) {
  if (deeper_ > 0) {
    // Past any depth the parser reads: only the count is kept, to see where the root ends.
    --deeper_;
    return EndTagIs::Kept;
  }
  if (!open_.empty() && open_.back() == name) {
    CloseInnermost();
    closesRoot_ = open_.empty();
    return EndTagIs::Kept;
  }
  if (IsOpen(name)) {
    std::string closes;
    while (open_.back() != name) {
      closes.append("</").append(open_.back()).append(">");
      CloseInnermost();
    }
    CloseInnermost();
    closesRoot_ = open_.empty();
    Replace(text, at, 0, closes);
    return EndTagIs::Kept;
  }
  // Decided by what follows within a bounded reach, however the text is cut into pieces.
  const std::size_t reach = std::min(text.size(), at + kMaxEndTag);
  const auto end = text.substr(0, reach).find('>', at);
  if (end == std::string_view::npos && !last && reach == text.size()) return EndTagIs::Cut;
  if (end == std::string_view::npos) {
    Replace(text, at, 1, "&lt;");  // no end tag after all
  } else {
    Replace(text, at, end + 1 - at, "");
  }
  return EndTagIs::Dropped;
}

bool XmlMender::TakeCData(std::string_view mark, std::string& text) {
  if (cdata_.empty() || mark != std::to_string(taken_)) return false;  // no mark of this mender's
  text = std::move(cdata_.front());
  cdata_.pop_front();
  ++taken_;
  return true;
}

}  // namespace nd::feeds
