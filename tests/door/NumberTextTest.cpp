// The number a text begins with: what continues a number and what stops it, the prefixes for
// hexadecimal and octal, rounding halves to even, and the saturation at the 16-bit limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/base/NumberText.h"

namespace nd {
namespace {

struct Case {
  std::string text;
  std::int16_t expected;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(NumberFromText(c.text), c.expected) << "text: \"" << c.text << "\"";
}

TEST(NumberFromText, DecimalNumbersAndWhereTheyStop) {
  ExpectAll({
      {"30", 30},
      {"2.0", 2},
      {"007", 7},
      {"+5", 5},
      {"-7", -7},
      {"12abc", 12},
      {"1.2.3", 1},
      {"3-4", 3},
      {"1,000", 1},
      {"4\r2", 4},      // a CR is no blank
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D2", 100},
      {"2d1", 20},
      {"15E-1", 2},
      {"25E+0", 25},
      {"1E", 1},        // an exponent without digits is 0
      {"1E+", 1},
      {"1EE2", 1},
      {"", 0},
      {"abc", 0},
      {".", 0},
      {"-", 0},
      {"--5", 0},
      {"+-5", 0},
      {"E5", 0},        // no digits before the exponent: the number is 0
      {"COM2", 0},
  });
}

TEST(NumberFromText, BlanksTabsAndLineFeedsAreSkippedWhereverTheyStand) {
  ExpectAll({
      {"1 2", 12},
      {"   28", 28},
      {"\t\n42", 42},
      {"4\n2", 42},
      {"- 7", -7},
      {"3 . 5 E 1", 35},
      {"& H 1 F", 31},
      {"30 days", 30},  // "d" starts an exponent with no digits
  });
}

TEST(NumberFromText, HexadecimalAndOctal) {
  ExpectAll({
      {"&H3E8", 1000},
      {"&h3e8", 1000},
      {"&HzZ", 0},
      {"&H", 0},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},      // a lone & means octal
      {"&18", 1},       // 8 cannot continue an octal number
      {"&8", 0},
      {"&", 0},
      {"&H1.5", 1},     // no fraction after a prefix
      {"-&H10", 0},     // the prefix only stands where the number begins
      {"  &H10", 16},
  });
}

TEST(NumberFromText, RoundsToTheNearestWholeNumberHalvesToEven) {
  ExpectAll({
      {"30.5", 30},
      {"28.5", 28},
      {"29.5", 30},
      {"0.5", 0},
      {".5", 0},
      {"1.5", 2},
      {"2.5", 2},
      {"-2.5", -2},
      {"-3.5", -4},
      {"2.4999", 2},
      {"0.51", 1},
      {"0.05", 0},
      {"-0.4", 0},
      {"25E-1", 2},
      {"35E-1", 4},
      // Exact: a binary double would take these as the half itself and round them down.
      {"2.50000000000000000000001", 3},
      {"0.50000000000000000000001", 1},
      {"12345678901234567890E-18", 12},
      {"1" + std::string(400, '0') + "E-400", 1},
      {"0." + std::string(400, '0') + "1E401", 1},
  });
}

TEST(NumberFromText, ValuesBeyondSixteenBitsSaturate) {
  ExpectAll({
      {"32767", 32767},
      {"32767.4", 32767},
      {"32767.5", 32767},  // rounds to 32768, beyond the range
      {"32768", 32767},
      {"65536", 32767},    // never wraps round to 0
      {"-32768", -32768},
      {"-32768.5", -32768},
      {"-32769", -32768},
      {std::string(200, '9'), 32767},
      {"-" + std::string(200, '9'), -32768},
      {"1E400", 32767},
      {"-1E400", -32768},
      {"1E99999999999999999999999999", 32767},
      {"1E-99999999999999999999999999", 0},
      {"&H7FFF", 32767},
      {"&H8000", 32767},
      {"&HFFFF", 32767},
      {"&H" + std::string(100, 'F'), 32767},
      {"&O77777", 32767},
      {"&O100000", 32767},
  });
}

// Whether a text holds a number at all, so that a 0 read from it can be told from no number.
TEST(BeginsWithNumber, ADigitWhereTheNumberBegins) {
  for (const char* number : {"0", " 30", "30 minutes", "-5", "+7", ".5", "-.5", "1 2", "\t\n9", "&H3E8", "&hF", "&O7",
                             "&7", "0x1F"}) {
    EXPECT_TRUE(BeginsWithNumber(number)) << '"' << number << '"';
  }
  for (const char* none : {"", " ", "abc", "-", "+", ".", "&", "&H", "&HG", "&O8", "&8", "E5", "minutes 30", "--5"}) {
    EXPECT_FALSE(BeginsWithNumber(none)) << '"' << none << '"';
  }
}

}  // namespace
}  // namespace nd
