// The paged news-file viewer.
#pragma once

#include "door/session/Session.h"

namespace nd {

// Shows NewsFile page by page; returns to the menu at its end or on Q.
void NewsViewer(Session& s);

}  // namespace nd
