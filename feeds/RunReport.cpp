/*
 * Builds short message phrases from their arguments alone, keeping no state.
 */
#include "feeds/RunReport.h"

namespace nd::feeds::feedrun {

std::string RefusedList(const std::vector<std::string>& addresses) {
  constexpr std::size_t kShown = 4;
  std::string out = "refused: ";
  for (std::size_t i = 0; i < addresses.size() && i < kShown; ++i) out += (i ? ", " : "") + addresses[i];
  // Four addresses are listed whole; a fifth shows only as the ellipsis.
  if (addresses.size() > kShown) out += ", ...";
  return out;
}

// Zero takes the plural: "0 stories".
std::string Stories(std::size_t n) { return std::to_string(n) + (n == 1 ? " story" : " stories"); }

}  // namespace nd::feeds::feedrun
