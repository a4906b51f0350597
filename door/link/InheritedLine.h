// The caller's line a host hands over with DOOR32.SYS, chosen from what really stands behind the
// descriptors and never from the comm type the host wrote (hosts write 0 for a live socket, 1 for
// standard output, 2 with no handle at all).
//
// 1. The handle names an open stream socket (TCP or Unix) or a terminal: that is the line.
// 2. Otherwise the caller is on standard input and output: a terminal (the usual pseudo-terminal), a
//    stream socket, or a pipe on each side.
// 3. Anything else (a closed descriptor, /dev/null, a regular file) is no line: DoorFailure 57, so that
//    the door never talks to nobody.
//
// A terminal is opened afresh by its name, so that the door's non-blocking descriptor leaves the
// host's file flags alone; its modes are set raw and given back at the end like a serial port's.
// A socket named by the handle becomes the door's own descriptor, closed at the end; standard input
// and output are duplicated, so that they stay open for anything else.
#pragma once

#include <memory>

#include "door/link/Line.h"

namespace nd {

enum class LineKind { Socket, Terminal, Pipes };

struct InheritedLine {
  std::unique_ptr<Line> line;
  LineKind kind;
};

InheritedLine OpenInheritedLine(int handle);

}  // namespace nd
