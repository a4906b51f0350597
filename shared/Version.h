// The release of the door, the setup program and the feed tool, as --version, the package and the
// feed tool's User-Agent give it. tools/package reads it from here.
#pragma once

#include <string_view>

namespace nd {

inline constexpr std::string_view kReleaseVersion = "1.0.0";

}  // namespace nd
