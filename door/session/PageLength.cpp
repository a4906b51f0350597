/*
 * Fixes the session's page length from the setting, the reported rows or the drop file, in that
 * order.
 */
#include "door/session/PageLength.h"

#include <algorithm>

namespace nd {

void ChoosePageLines(Session& s) {
  if (s.Settings.pageLines > 0) {
    s.PageLines = s.Settings.pageLines;
    return;
  }
  const int rows = s.ScreenRows > 0 ? s.ScreenRows : s.DropScreenLength;
  // Three rows would give -1, so the clamp lifts it to kFewestPageLines.
  s.PageLines = rows > 0 ? std::clamp(rows - 4, kFewestPageLines, kMostPageLines) : kStandardPageLines;
}

}  // namespace nd
