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
};

class View {
 public:
  virtual ~View() = default;
  virtual void Render(const Console& console) = 0;
};

}  // namespace nd
