// The number a text begins with, as drop files and port files hold it, rounded into 16 bits.
//
// Blanks, tabs and line feeds are skipped wherever they stand ("1 2" is 12). The number is an optional
// sign, decimal digits with an optional decimal point, and an optional exponent (E or D, either case,
// with its own optional sign and digits); or, where the number begins, &H and hexadecimal digits, &O and
// octal digits, or & alone and octal digits (no sign in front of these). Reading stops at the first
// character that cannot continue the number; a text without a number gives 0. The value is rounded to
// the nearest whole number, halves to the even neighbour, exactly as written (no binary floating point).
//
// A value beyond the 16-bit range saturates: anything above 32767 gives 32767, anything below -32768
// gives -32768. Saturation keeps the sign of what the file meant, so that a huge minutes figure still
// means much time and a huge speed never turns into 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace nd {

std::int16_t NumberFromText(std::string_view text);

// Whether NumberFromText finds a number in the text at all: at least one digit where the number
// begins, after the skipped characters and a sign, a decimal point or &H, &O or &. False for "abc",
// "&", "-" and the empty text, whose 0 stands for no number.
bool BeginsWithNumber(std::string_view text);

// value clamped to the 16-bit range, for arithmetic done on 16-bit figures.
std::int16_t SaturatedInt16(std::int32_t value);

}  // namespace nd
