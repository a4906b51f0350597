#include "door/screens/RunSession.h"

#include <new>

#include "door/base/Failure.h"
#include "door/screens/MainMenu.h"
#include "door/screens/TitleScreen.h"
#include "door/session/ErrorTrap.h"
#include "door/session/Startup.h"

namespace nd {

void RunSession(Session& s, const std::string& argument) {
  SetConstants(s);
  try {
    try {
      StartSession(s, argument);
      TitleScreen(s);
      MainMenu(s);
    } catch (const DoorFailure& failure) {
      ErrorTrap(s, failure.number, failure.detail);
    } catch (const std::bad_alloc&) {
      ErrorTrap(s, failure::OutOfMemory, "out of memory");
    }
  } catch (const SessionEnded&) {
  } catch (const DoorFailure&) {
    // A failure inside the trap itself (the caller's device failing again) is not trapped twice:
    // the session ends here and the port is released with the kit.
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace nd
