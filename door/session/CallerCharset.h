// The caller's character set for the session, from the [door] setting: code page 437, UTF-8, or, with
// "auto", whatever the caller's terminal shows it speaks when asked at the start of a colour session.
#pragma once

#include "door/session/Session.h"

namespace nd {

// How long the terminal has to answer the question of "auto".
inline constexpr Millis kCharsetAnswerWait = 2000;

// Called once by start-up, after the carrier check and before the title page. For "auto" in colour it
// asks the terminal: CR, a zero-width no-break space in UTF-8, a cursor-position request, then waits for
// the report through the door's own waiting, so the sysop's F10, a stop signal or a lost carrier end
// the session here as anywhere else. A UTF-8 terminal draws nothing for the three bytes and reports a
// column below 3; any other terminal shows them as three characters, and no answer at all means code
// page 437. CR and an erase of the line then leave nothing of the question on the caller's screen.
// Nothing is shown on the console, and what the caller typed meanwhile is discarded with the rest of
// what is typed before the first read.
//
// "ask" asks the terminal the same way; when it gives no answer (a line-mode telnet client holds the
// report back until the caller presses Enter, an old terminal has none), or at once in monochrome, the
// caller is shown the same box in code page 437 and in UTF-8, on a line each, and asked "Which line
// shows a box? (1/2)": one key, asked again until it is 1 or 2. The question shows on the console too.
//
// With page_lines "auto" the same round trip, in colour, also asks the terminal's size: the cursor is
// saved, sent as far right and down as it goes, its position asked, and restored; the report's row and
// column are the screen's (ScreenRows, ScreenColumns). Both questions share the one wait: a terminal
// that answers neither costs it once.
void ChooseCallerCharset(Session& s);

}  // namespace nd
