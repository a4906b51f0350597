// Output to both ends: the console gets the text (and a colour), the caller gets the same bytes with
// the colour sequence just ahead of them, unless the session is local. Every routine shows OutText
// and leaves it empty.
#pragma once

#include "door/session/Session.h"

namespace nd {

void SendText(Session& s);
void SendLine(Session& s);

void ShowBlue(Session& s);
void ShowGreen(Session& s);
void ShowCyan(Session& s);
void ShowRed(Session& s);
void ShowMagenta(Session& s);
void ShowYellow(Session& s);
void ShowWhite(Session& s);

// Sends the clear-screen sequence (nothing in monochrome); the console's window is cleared by the caller.
void ClearScreen(Session& s);

void SetColorCodes(Session& s);
void SetMonoCodes(Session& s);

}  // namespace nd
