#include "door/link/CharsetFilter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "shared/Cp437.h"

namespace nd {

namespace {

// The codes below 0x20 that stay controls on the way out.
constexpr bool IsControl(std::uint8_t byte) {
  return byte == 0 || byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13 || byte == 27;
}

struct Encoded {
  std::uint8_t size = 0;  // 1 to 3
  std::array<char, 3> bytes{};
};

// What each byte becomes on a UTF-8 line; built once, at compile time, from the code page 437 table.
constexpr std::array<Encoded, 256> kUtf8 = [] {
  std::array<Encoded, 256> table{};
  for (std::size_t b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char32_t cp = (byte >= 0x20 && byte < 0x7F) || IsControl(byte) ? char32_t{byte} : kCp437Glyphs[b];
    Encoded& e = table[b];
    if (cp < 0x80) {
      e.size = 1;
      e.bytes[0] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      e.size = 2;
      e.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
      e.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      e.size = 3;
      e.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
      e.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      e.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return table;
}();

// The bytes that go on a UTF-8 line as they are.
constexpr std::array<bool, 256> kPasses = [] {
  std::array<bool, 256> passes{};
  for (std::size_t b = 0; b < 256; ++b) passes[b] = kUtf8[b].size == 1 && kUtf8[b].bytes[0] == static_cast<char>(b);
  return passes;
}();

// A UTF-8 sequence by its first byte: how long it is and the range its second byte must lie in, which
// rules out overlong forms, surrogates and code points past U+10FFFF. Length 0: not a first byte.
struct Lead {
  std::uint8_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
};

constexpr Lead LeadOf(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

// How far bytes, read from their start, form a valid UTF-8 sequence.
enum class Fit { Broken, Partial, Whole };

struct Sequence {
  Fit fit;
  std::size_t length;  // bytes of the sequence (Whole), bytes present (Partial)
};

Sequence Measure(std::string_view bytes) {
  const Lead lead = LeadOf(static_cast<std::uint8_t>(bytes[0]));
  if (lead.length == 0) return {Fit::Broken, 1};
  for (std::size_t k = 1; k < lead.length; ++k) {
    if (k == bytes.size()) return {Fit::Partial, k};
    const auto next = static_cast<std::uint8_t>(bytes[k]);
    const bool fits = k == 1 ? next >= lead.low && next <= lead.high : next >= 0x80 && next <= 0xBF;
    if (!fits) return {Fit::Broken, k};
  }
  return {Fit::Whole, lead.length};
}

// The code page 437 byte of a whole sequence.
char Cp437Of(std::string_view sequence) {
  const auto lead = static_cast<std::uint8_t>(sequence[0]);
  char32_t cp = lead & (sequence.size() == 2 ? 0x1Fu : sequence.size() == 3 ? 0x0Fu : 0x07u);
  for (std::size_t k = 1; k < sequence.size(); ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(sequence[k]) & 0x3Fu);
  const auto byte = Cp437FromCodePoint(cp);
  return byte ? static_cast<char>(*byte) : '?';
}

}  // namespace

std::size_t CharsetFilter::Unchanged(std::string_view cp437) const {
  if (!utf8_) return cp437.size();
  std::size_t same = 0;
  // Eight bytes at a time while none is below 0x20 or above 0x7E, as in most news text; the eight
  // that hold such a byte (a line end, say) one by one.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  while (same < cp437.size()) {
    if (same + 8 <= cp437.size()) {
      std::uint64_t word;
      std::memcpy(&word, cp437.data() + same, 8);
      const std::uint64_t below = (word - kOnes * 0x20) & ~word;
      const std::uint64_t above = (word + kOnes) | word;
      if (((below | above) & kHighs) == 0) {
        same += 8;
        continue;
      }
    }
    for (const std::size_t end = std::min(same + 8, cp437.size()); same < end; ++same) {
      if (!kPasses[static_cast<std::uint8_t>(cp437[same])]) return same;
    }
  }
  return same;
}

std::string_view CharsetFilter::Encode(std::string_view cp437, std::string& scratch) const {
  const std::size_t same = Unchanged(cp437);
  if (same == cp437.size()) return cp437;
  scratch.resize(cp437.size() * 3);
  char* out = scratch.data();
  std::memcpy(out, cp437.data(), same);
  out += same;
  for (std::size_t i = same; i < cp437.size(); ++i) {
    const Encoded& e = kUtf8[static_cast<std::uint8_t>(cp437[i])];
    out[0] = e.bytes[0];
    out[1] = e.bytes[1];
    out[2] = e.bytes[2];
    out += e.size;
  }
  scratch.resize(static_cast<std::size_t>(out - scratch.data()));
  return scratch;
}

std::string_view CharsetFilter::DecodeOnto(std::string_view bytes, std::string& ready) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte < 0x80) {
      ready.push_back(bytes[i++]);
      continue;
    }
    const Sequence seq = Measure(bytes.substr(i));
    if (seq.fit == Fit::Partial) return bytes.substr(i);
    if (seq.fit == Fit::Whole) {
      ready.push_back(Cp437Of(bytes.substr(i, seq.length)));
      i += seq.length;
    } else {
      // Not UTF-8: the bytes up to where it broke are code page 437 (none of them can begin a sequence
      // but the first, which was taken to).
      ready.append(bytes.substr(i, seq.length));
      i += seq.length;
    }
  }
  return {};
}

void CharsetFilter::Decode(std::string_view arrived, std::string& ready) {
  if (!heldTail_.empty() && !arrived.empty()) {
    // At most three bytes more finish the held sequence, or show that it is not one.
    std::string sequence = heldTail_;
    sequence.append(arrived.substr(0, 4 - heldTail_.size()));
    const Sequence seq = Measure(sequence);
    if (seq.fit == Fit::Partial) {
      heldTail_ = sequence;
      return;
    }
    if (seq.fit == Fit::Whole) {
      ready.push_back(Cp437Of(std::string_view(sequence).substr(0, seq.length)));
      arrived.remove_prefix(seq.length - heldTail_.size());
    } else {
      ready += heldTail_;  // code page 437 after all
    }
    heldTail_.clear();
  }
  heldTail_ = DecodeOnto(arrived, ready);
}

void CharsetFilter::DiscardHeld() { heldTail_.clear(); }

}  // namespace nd
