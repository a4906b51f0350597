// The title page, shown once before the first menu.
#pragma once

#include "door/session/Session.h"

namespace nd {

void TitleScreen(Session& s);

}  // namespace nd
