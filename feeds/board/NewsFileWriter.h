// Writing a news file (or the tool's state file) so that a door reading it at that moment sees the
// old file or the new one, never half of either: the whole text goes to a temporary file in the same
// folder, is flushed to the disk and renamed over the old name.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nd::feeds {

// The stories' lines as a news file: CR LF after every line, exactly one empty line between two
// stories, none before the first or after the last.
std::string NewsFileText(const std::vector<std::vector<std::string>>& stories);

// The name to write a category's file under: an existing entry that matches without regard to case
// (the exact spelling first, else the first in byte order, as the door picks it), else the name itself.
std::string NameInFolder(const std::filesystem::path& folder, std::string_view name);

// Whether folder/name is an ordinary file (not a symbolic link) that holds exactly `bytes`: such a
// file needs no writing, and keeps its inode and time for whoever watches them.
bool HoldsAlready(const std::filesystem::path& folder, const std::string& name, std::string_view bytes);

// Where a file's text goes piece by piece as it is made.
using TextOut = std::function<void(std::string_view)>;

// Replaces folder/name with `bytes`, keeping the permission bits (rwx for each, never set-id or sticky)
// of an old ordinary file of that name (never of what a symbolic link leads to). An empty string on
// success, else what went wrong; the old file is then untouched.
std::string ReplaceFile(const std::filesystem::path& folder, const std::string& name, std::string_view bytes);

// The same for a text `make` makes in pieces and hands to its TextOut: each piece goes to the new file
// as it comes, so that a large file is never held whole.
std::string ReplaceFileAsWritten(const std::filesystem::path& folder, const std::string& name,
                                 const std::function<void(const TextOut&)>& make);

}  // namespace nd::feeds
