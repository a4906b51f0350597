// Standard input, output and error are always open: a host that closes them would otherwise hand
// their numbers to the first descriptors the door opens itself (its stop pipe, a settings file), and
// the door would then read its own output as keys or write complaints into its own wake-up pipe.
#pragma once

namespace nd {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, and remembers which were. Called
// first thing in main(), before the door opens anything of its own.
void OpenClosedStandardDescriptors();

// Whether the standard descriptor (0, 1 or 2) was closed when the door started, and is /dev/null now.
bool StandardDescriptorWasClosed(int fd);

}  // namespace nd
