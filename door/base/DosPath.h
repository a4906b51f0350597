// DOS-style names on a Linux file system: backslashes separate components as slashes do, and every
// component matches the directory's real entries without regard to the case of the letters a to z.
//
// Each component is looked up as written first; when no entry has exactly that name, the entries that
// equal it ignoring case are taken, and of several such the one first in byte order wins, so the
// choice never depends on the order in which the directory happens to list them.
#pragma once

#include <string>
#include <string_view>

namespace nd {

// The real path for a DOS-style path, relative names staying relative to the current directory.
// A final component with no match is kept as written (the file may be created under that name).
// Throws DoorFailure: 64 for an unacceptable name (empty, a wildcard or control character, a component
// or the whole path too long), 76 for a drive prefix or a directory component that does not exist or is
// no directory, 70 when a directory may not be searched.
std::string ResolveDosPath(std::string_view dosPath);

}  // namespace nd
