#include "door/session/NumberText.h"

#include <cstdlib>
#include <string>

namespace nd {

// Placeholder: decimal integers only, until the full reader lands.
std::int16_t NumberFromText(std::string_view text) {
  return static_cast<std::int16_t>(std::atoi(std::string(text).c_str()));
}

}  // namespace nd
