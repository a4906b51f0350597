// Writing a set-up file so that a failure never loses the old one and the door never finds two.
//
// The new text goes to a temporary file in the same folder, is flushed to the disk and then
// renamed over the old file in one step. File names match without regard to letter case, so an
// existing file whose name differs only in case is replaced under its own name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nd::setup {

// The name to write `wanted` under, given the names in the folder: `wanted` itself if it is
// there, else the first in byte order of those differing from it only in letter case, else
// `wanted`.
std::string ChooseFileName(const std::vector<std::string>& namesInFolder, std::string_view wanted);

// Replaces (or creates) the file `name` in `folder` with `text`, keeping an existing file's
// permissions. Throws WriteFailure naming the file written and the error number.
void ReplaceSetupFile(const std::filesystem::path& folder, std::string_view name, std::string_view text);

}  // namespace nd::setup
