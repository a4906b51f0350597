#include "door/base/NumberText.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

namespace nd {

namespace {

// Any magnitude at least this large is out of the 16-bit range whatever follows; growing figures stop
// here so that no arithmetic on them can overflow.
constexpr std::int64_t kFar = 1'000'000;
// Exponents stop growing here: far beyond the length of any text, so the digit count plus the exponent
// still fits and still says on which side of the point the digits stand.
constexpr std::int64_t kFarExponent = 1'000'000'000'000'000;

// The characters of a text with blanks, tabs and line feeds left out wherever they stand.
class NumberChars {
 public:
  explicit NumberChars(std::string_view text) : text_(text) {}

  // The next character that counts, or -1 at the end of the text.
  int Peek() {
    while (pos_ < text_.size() && IsSkipped(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
  }
  void Advance() { ++pos_; }

 private:
  static bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int DigitValue(int c, int base) {
  int value = 99;
  if (IsDigit(c)) value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

std::int64_t Grow(std::int64_t value, int base, int digit, std::int64_t limit) {
  return std::min(limit, value * base + digit);
}

// Digits after &H, &O or a lone &: a non-negative whole number.
std::int64_t ReadRadixDigits(NumberChars& in, int base) {
  std::int64_t value = 0;
  for (int digit; (digit = DigitValue(in.Peek(), base)) >= 0; in.Advance())
    value = Grow(value, base, digit, kFar);
  return value;
}

// The whole number nearest to sign * 0.digits * 10^pointAt, halves to the even neighbour. digits has no
// leading zeros; pointAt says how many of them stand before the decimal point (more than there are
// means trailing zeros, zero or less means leading zeros after the point).
std::int64_t RoundDecimal(const std::string& digits, std::int64_t pointAt) {
  if (digits.empty() || pointAt < 0) return 0;  // zero, or below 0.1: rounds to 0
  if (pointAt > 7) return kFar;
  std::int64_t whole = 0;
  for (std::int64_t i = 0; i < pointAt; ++i) {
    const auto at = static_cast<std::size_t>(i);
    whole = whole * 10 + (at < digits.size() ? digits[at] - '0' : 0);
  }
  const auto first = static_cast<std::size_t>(pointAt);
  if (first >= digits.size()) return whole;
  const char next = digits[first];
  // digits has no trailing zeros, so anything after a 5 makes it more than a half.
  const bool moreThanHalf = next > '5' || (next == '5' && first + 1 < digits.size());
  const bool exactlyHalf = next == '5' && first + 1 == digits.size();
  if (moreThanHalf || (exactlyHalf && whole % 2 != 0)) ++whole;
  return whole;
}

std::int64_t ReadDecimal(NumberChars& in) {
  bool negative = false;
  if (in.Peek() == '+' || in.Peek() == '-') {
    negative = in.Peek() == '-';
    in.Advance();
  }
  std::string digits;            // significant digits, leading zeros left out
  std::int64_t beforePoint = 0;  // how many of them stand before the decimal point
  bool pointSeen = false;
  for (int c = in.Peek();; c = in.Peek()) {
    if (IsDigit(c)) {
      if (!digits.empty() || c != '0') {
        digits.push_back(static_cast<char>(c));
        if (!pointSeen) ++beforePoint;
      } else if (pointSeen) {
        --beforePoint;  // a zero between the point and the first significant digit
      }
    } else if (c == '.' && !pointSeen) {
      pointSeen = true;
    } else {
      break;
    }
    in.Advance();
  }
  std::int64_t exponent = 0;
  if (const int c = in.Peek(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    in.Advance();
    bool negativeExponent = false;
    if (in.Peek() == '+' || in.Peek() == '-') {
      negativeExponent = in.Peek() == '-';
      in.Advance();
    }
    for (; IsDigit(in.Peek()); in.Advance()) exponent = Grow(exponent, 10, in.Peek() - '0', kFarExponent);
    if (negativeExponent) exponent = -exponent;
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  const std::int64_t magnitude = RoundDecimal(digits, beforePoint + exponent);
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::int16_t SaturatedInt16(std::int32_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

bool BeginsWithNumber(std::string_view text) {
  NumberChars in(text);
  if (in.Peek() == '&') {
    in.Advance();
    int base = 8;
    if (const int c = in.Peek(); c == 'H' || c == 'h' || c == 'O' || c == 'o') {
      base = c == 'H' || c == 'h' ? 16 : 8;
      in.Advance();
    }
    return DigitValue(in.Peek(), base) >= 0;
  }
  if (in.Peek() == '+' || in.Peek() == '-') in.Advance();
  if (in.Peek() == '.') in.Advance();
  return IsDigit(in.Peek());
}

std::int16_t NumberFromText(std::string_view text) {
  NumberChars in(text);
  std::int64_t value = 0;
  if (in.Peek() == '&') {
    in.Advance();
    const int c = in.Peek();
    if (c == 'H' || c == 'h') {
      in.Advance();
      value = ReadRadixDigits(in, 16);
    } else {
      if (c == 'O' || c == 'o') in.Advance();
      value = ReadRadixDigits(in, 8);
    }
  } else {
    value = ReadDecimal(in);
  }
  return SaturatedInt16(static_cast<std::int32_t>(std::clamp(value, -kFar, kFar)));
}

}  // namespace nd
