// A whole session: start-up, the title page and the menu, with the error trap armed around them.
#pragma once

#include <string>

#include "door/session/Session.h"

namespace nd {

// Runs a session for a non-empty argument until it ends; always returns normally.
void RunSession(Session& s, const std::string& argument);

}  // namespace nd
