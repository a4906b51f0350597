// The paged news-file viewer.
#pragma once

#include "door/session/Session.h"

namespace nd {

// How a caller's pages are made: a page at a time (the door's way), or line by line through the
// general output routines, as a LOCAL session is always shown. Both give the caller the same bytes and
// leave the console the same.
enum class PageMaking { WholePages, LineByLine };

// Shows NewsFile page by page; returns to the menu at its end or on Q.
void NewsViewer(Session& s, PageMaking making = PageMaking::WholePages);

}  // namespace nd
