// Whether the terminal TERM names can be drawn on: the system has a terminfo entry for it.
#pragma once

namespace nd {

// Asked before the view is made: newterm() reports an unusable TERM too, but leaves memory behind.
bool TerminalTypeKnown(int fd);

}  // namespace nd
