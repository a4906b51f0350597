// The number a text begins with, as drop files and port files hold it, rounded into 16 bits.
#pragma once

#include <cstdint>
#include <string_view>

namespace nd {

std::int16_t NumberFromText(std::string_view text);

}  // namespace nd
