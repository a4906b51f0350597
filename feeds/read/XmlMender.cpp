#include "feeds/read/XmlMender.h"

#include <libxml/HTMLparser.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <chrono>

namespace nd::feeds {

namespace {

// The longest reference worth reading as one: HTML's longest name has 31 letters.
constexpr std::size_t kMaxReference = 40;
// Element names longer than this are not followed (nor will any feed's be).
constexpr std::size_t kMaxName = 256;
// How far the '>' of an end tag that closes nothing is looked for.
constexpr std::size_t kMaxEndTag = 4 * kMaxName;

using Stops = std::array<bool, 256>;

constexpr Stops StopsAt(std::string_view chars) {
  Stops stops{};
  for (char c : chars) stops[static_cast<unsigned char>(c)] = true;
  return stops;
}

constexpr Stops kTextStops = StopsAt("<&");
constexpr Stops kTagStops = StopsAt("\"'>=");
constexpr Stops kUnquotedStops = StopsAt(" \t\r\n>&<\"");
constexpr Stops kDoctypeStops = StopsAt("\"'[]><");
constexpr Stops kDropStops = StopsAt("\"'>");

std::size_t Skip(std::string_view text, std::size_t at, const Stops& stops) {
  while (at < text.size() && !stops[static_cast<unsigned char>(text[at])]) ++at;
  return at;
}

bool NameStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80; }
bool NameChar(unsigned char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

bool XmlCharacter(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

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

std::string_view XmlMender::Mend(std::string_view text, bool last) {
  out_.clear();
  copied_ = 0;
  changed_ = false;
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Where the text must stop for now: a piece of markup or a reference that the next piece finishes.
  std::size_t stop = n;
  auto hold = [&](std::size_t at) { stop = at; };
  auto reference = [&]() -> bool {
    std::size_t length = 1;
    const Reference result = CheckReference(text, i, last, length);
    switch (result) {
      case Reference::NeedMore:
        hold(i);
        return false;
      case Reference::Bare:
        Replace(text, i, 1, "&amp;");
        ++i;
        return true;
      case Reference::Replaced:
      case Reference::Numeric:
        Replace(text, i, length, replacement_, result == Reference::Replaced);
        i += length;
        return true;
      case Reference::Keep:
        i += length;
        return true;
    }
    return true;
  };
  auto closing = [&](std::string_view terminator, State next) -> bool {
    const auto found = text.find(terminator, i);
    if (found == std::string_view::npos) {
      // The terminator may be cut by the end of the piece: its first bytes are read again.
      if (!last) hold(std::max(i, n - std::min(n, terminator.size() - 1)));
      i = n;
      return false;
    }
    i = found + terminator.size();
    state_ = next;
    return true;
  };
  while (i < n && stop == n) {
    switch (state_) {
      case State::Text: {
        i = Skip(text, i, kTextStops);
        if (i == n) break;
        if (text[i] == '&') {
          reference();
          break;
        }
        if (i + 1 == n) {
          if (!last) {
            hold(i);
          } else {
            Replace(text, i, 1, "&lt;");
            ++i;
          }
          break;
        }
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next == '/' || NameStart(next)) {
          const std::size_t nameStart = i + (next == '/' ? 2 : 1);
          std::size_t nameEnd = nameStart;
          while (nameEnd < n && nameEnd - nameStart < kMaxName && NameChar(static_cast<unsigned char>(text[nameEnd]))) ++nameEnd;
          if (nameEnd == n && !last) {
            hold(i);
            break;
          }
          const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
          if (next == '/') {
            const EndTagIs is = EndTag(text, i, name, last);
            if (is == EndTagIs::Cut) {
              hold(i);
              break;
            }
            if (is == EndTagIs::Dropped) {
              i = copied_;
              break;
            }
          } else {
            pending_.assign(name);
            attributes_ = 0;
          }
          state_ = State::Tag;
          closing_ = next == '/';
          i = nameEnd;
        } else if (next == '?') {
          // A document's own instruction named as the marks are is renamed: only ours are marks.
          const std::string_view mark = CDataTarget();
          const std::string_view target = text.substr(i + 2, mark.size());
          if (!last && target.size() < mark.size() && mark.starts_with(target)) {
            hold(i);
            break;
          }
          if (target == mark) Replace(text, i, 2, "<?x-");
          state_ = State::Instruction;
          i += 2;
        } else if (next == '!') {
          const std::string_view rest = text.substr(i);
          auto begins = [&](std::string_view start) { return rest.substr(0, start.size()) == start.substr(0, rest.size()); };
          auto complete = [&](std::string_view start) { return rest.starts_with(start); };
          if (!last && rest.size() < 9 && (begins("<!--") || begins("<![CDATA[") || begins("<!DOCTYPE"))) {
            hold(i);
          } else if (complete("<!--")) {
            state_ = State::Comment;
            i += 4;
          } else if (complete("<![CDATA[")) {
            state_ = State::CData;
            Replace(text, i, 9, "", false);
            i += 9;
            if (setAside_) cdata_.emplace_back();
          } else if (complete("<!DOCTYPE")) {
            state_ = State::Doctype;
            doctypeDepth_ = 0;
            i += 9;
          } else {
            state_ = State::Tag;  // some other declaration: read to its '>'
            i += 2;
          }
        } else {
          Replace(text, i, 1, "&lt;");  // "a < b": no markup starts with a blank or a digit
          ++i;
        }
        break;
      }
      case State::Tag:
        i = Skip(text, i, kTagStops);
        if (i == n) break;
        if (text[i] == '>') {
          state_ = State::Text;
          const char before = i > 0 ? text[i - 1] : lastByte_;
          if (!closing_ && !pending_.empty() && before != '/') Open(std::move(pending_));
          // The root's end tag, or a root that is one empty element, ends the document proper.
          if ((closing_ && closesRoot_) || (!closing_ && before == '/' && open_.empty() && deeper_ == 0)) rootClosed_ = true;
          closesRoot_ = false;
          pending_.clear();
        } else if (text[i] == '=') {
          state_ = State::ValueStart;
        } else {
          state_ = State::Attribute;
          quote_ = text[i];
        }
        ++i;
        break;
      case State::ValueStart:
        // HTML pasted into a feed as it stands: an attribute's value without quotes gets them.
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        if (i == n) break;
        if (text[i] == '"' || text[i] == '\'') {
          state_ = State::Attribute;
          quote_ = text[i++];
        } else if (text[i] == '>') {
          state_ = State::Tag;
          AttributeDone();
        } else {
          Replace(text, i, 0, "\"");
          state_ = State::Unquoted;
        }
        break;
      case State::Unquoted:
        while (i < n && !kUnquotedStops[static_cast<unsigned char>(text[i])]) ++i;
        if (i == n) break;
        if (text[i] == '&') {
          reference();
        } else if (text[i] == '<' || text[i] == '"') {
          Replace(text, i, 1, text[i] == '<' ? "&lt;" : "&quot;", false);
          ++i;
        } else {
          Replace(text, i, 0, "\"", false);
          state_ = State::Tag;
          AttributeDone();
        }
        break;
      case State::Attribute:
        while (i < n && text[i] != quote_ && text[i] != '&' && text[i] != '<') ++i;
        if (i == n) break;
        if (text[i] == '&') {
          reference();
        } else if (text[i] == '<') {
          Replace(text, i, 1, "&lt;");
          ++i;
        } else {
          state_ = State::Tag;
          ++i;
          AttributeDone();
        }
        break;
      case State::DropAttributes: {
        // What follows the last attribute kept, up to the tag's '>', is left out, but for the blanks
        // before it and the '/' of an empty element.
        if (!dropping_) {
          while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
          if (i == n) break;
          if (text[i] == '>') {
            state_ = State::Tag;  // which reads the '>'
            break;
          }
          dropping_ = true;
        }
        const std::size_t from = i;
        if (quote_ != 0) {
          while (i < n && text[i] != quote_) ++i;
          if (i < n) {
            quote_ = 0;
            ++i;
          }
          dropped_ = true;
          Replace(text, from, i - from, "", false);
          break;
        }
        i = Skip(text, i, kDropStops);
        for (std::size_t k = from; k < i && !dropped_; ++k) dropped_ = text[k] != '/';
        const bool value = i < n && text[i] != '>';
        if (value) {
          quote_ = text[i];  // read on in the next round
          dropped_ = true;
          ++i;
        }
        if (i == n || value) {
          Replace(text, from, i - from, "", false);
          break;
        }
        const char before = i > 0 ? text[i - 1] : lastByte_;
        Replace(text, from, i - from, before == '/' ? "/" : "", false);
        if (dropped_) ++mended_;
        state_ = State::Tag;  // which reads the '>'
        break;
      }
      case State::Comment:
        closing("-->", State::Text);
        break;
      case State::CData: {
        // The section's text is set aside, and a mark in its place asks for it back (see TakeCData).
        const auto found = text.find("]]>", i);
        const std::size_t end = found != std::string_view::npos ? found : last ? n : std::max(i, n - std::min<std::size_t>(n, 2));
        if (setAside_ && !cdata_.empty()) cdata_.back().append(text.substr(i, end - i));
        if (found == std::string_view::npos) {
          Replace(text, i, end - i, "", false);
          if (!last) hold(end);
          i = n;
          break;
        }
        mark_.assign("<?").append(CDataTarget()).append(" ").append(std::to_string(marked_++)).append("?>");
        Replace(text, i, found + 3 - i, mark_, false);
        i = found + 3;
        state_ = State::Text;
        break;
      }
      case State::Instruction:
        closing("?>", State::Text);
        break;
      case State::Doctype:
        i = Skip(text, i, kDoctypeStops);
        if (i == n) break;
        if (text[i] == '<') {
          // Inside the internal subset, a comment or an instruction is read to its end, whatever
          // quotes or brackets it holds.
          const std::string_view rest = text.substr(i, 4);
          if (!last && rest.size() < 4 && std::string_view("<!--").starts_with(rest)) {
            hold(i);
          } else if (doctypeDepth_ > 0 && rest == "<!--") {
            state_ = State::DoctypeComment;
            i += 4;
          } else if (doctypeDepth_ > 0 && rest.starts_with("<?")) {
            state_ = State::DoctypeInstruction;
            i += 2;
          } else {
            ++i;
          }
          break;
        }
        if (text[i] == '[') {
          ++doctypeDepth_;
        } else if (text[i] == ']') {
          --doctypeDepth_;
        } else if (text[i] == '>') {
          if (doctypeDepth_ <= 0) state_ = State::Text;
        } else {
          quote_ = text[i];
          state_ = State::DoctypeQuote;
        }
        ++i;
        break;
      case State::DoctypeQuote:
        while (i < n && text[i] != quote_) ++i;
        if (i == n) break;
        state_ = State::Doctype;
        ++i;
        break;
      case State::DoctypeComment:
        closing("-->", State::Doctype);
        break;
      case State::DoctypeInstruction:
        closing("?>", State::Doctype);
        break;
    }
  }
  consumed_ = std::min(stop, n);
  if (consumed_ > 0) lastByte_ = text[consumed_ - 1];
  if (!changed_) return text.substr(0, consumed_);
  out_.append(text.substr(copied_, consumed_ - copied_));
  return out_;
}

}  // namespace nd::feeds
