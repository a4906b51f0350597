// A number as the door writes it in messages: a blank (or a minus sign) in the sign place, then the digits.
#pragma once

#include <string>

namespace nd {

inline std::string NumberWithSign(int value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace nd
