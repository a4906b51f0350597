// The main menu: the nineteen categories, the answer, and the way out.
#pragma once

#include <array>
#include <string_view>

#include "door/session/Session.h"

namespace nd {

struct Category {
  std::string_view answer;
  std::string_view label;
  std::string_view newsFile;
};

extern const std::array<Category, 19> kCategories;

// The door's main loop; it is left only when the session ends.
[[noreturn]] void MainMenu(Session& s);

}  // namespace nd
