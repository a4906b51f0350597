/*
 * Takes an exclusive flock on the run's folder and sweeps out the files a killed run left there.
 * The constructor only opens the folder and Take does the locking. RemoveLeftovers takes no lock
 * itself, so Take must have returned 0 before it is called.
 */
#include "feeds/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "feeds/board/Categories.h"
#include "shared/AsciiCase.h"
#include "shared/FeedFiles.h"

namespace nd::feeds::feedrun {

// The lock file of earlier versions: a run removes it, since a run as root left it where no other user
// could open it again.
using feedfiles::kArticleCacheName;
using feedfiles::kOldLockFileName;
using feedfiles::kStateFileName;

// fd_ is declared before openError_, so the open has run by the time errno is read for the reason.
FolderLock::FolderLock(const std::filesystem::path& folder)
    : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), openError_(fd_.Valid() ? 0 : errno) {}

int FolderLock::Take() const {
  if (!fd_.Valid()) return openError_;
  return flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

void RemoveLeftovers(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') continue;
    // Drops the leading dot and the last seven characters: ".technol.nws.Ab12Cd" has 19, so 11 are
    // kept, "technol.nws".
    const std::string_view base = std::string_view(name).substr(1, name.size() - 8);
    bool ours = SameNoCase(base, kStateFileName) || SameNoCase(base, kArticleCacheName);
    for (const auto& category : kNewsCategories) ours = ours || SameNoCase(base, category.fileName);
    if (ours && entry.is_regular_file(ec)) std::filesystem::remove(entry.path(), ec);
  }
  std::filesystem::remove(folder / kOldLockFileName, ec);
}

}  // namespace nd::feeds::feedrun
