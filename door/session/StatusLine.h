// The sysop's status area on console rows 24 and 25; the caller never sees it.
#pragma once

#include <string>

#include "door/session/Session.h"

namespace nd {

// Draws both rows once at start-up and leaves rows 1 to 23 as the text window.
void DrawStatusLine(Session& s);
// Rewrites the minutes field in place, leaving the cursor where the flow had it.
void UpdateMinutes(Session& s);
// TimeLeft as the five-character minutes field.
std::string MinutesField(int timeLeft);

}  // namespace nd
