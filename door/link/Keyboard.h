// The sysop's keyboard as a PC gives it, and the view that shows the console.
#pragma once

#include <string>
#include <vector>

#include "door/link/Console.h"

namespace nd {

// One key press: the bytes ReadKey gives (one character, or 0 and a scan code), or the F10 event.
struct KeyPress {
  std::string bytes;
  bool f10 = false;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Descriptor that becomes readable when keys arrive; -1 when there is none.
  virtual int Fd() const = 0;
  // Every key press that has arrived, without waiting.
  virtual std::vector<KeyPress> TakeKeys() = 0;
  // The terminal behind the keyboard hung up (its descriptor reports POLLHUP or POLLERR): it is let go
  // for good, and neither keys nor frames are looked for again.
  virtual void HangUp() {}
};

// Draws the console model on the sysop's terminal. Drawing never waits: a frame the terminal does not
// take at once stays on its way, and later frames are dropped until it has gone (the next one drawn then
// shows the console as it is by then).
class View {
 public:
  virtual ~View() = default;
  virtual void Render(const Console& console) = 0;
  // Descriptor to wait on for POLLOUT while a frame is still on its way; -1 when none is.
  virtual int PendingOutputFd() const { return -1; }
  // Sends more of the frame on its way, without waiting.
  virtual void PushOutput() {}
  // True once the terminal has gone away (a write found it hung up).
  virtual bool HungUp() const { return false; }
};

}  // namespace nd
