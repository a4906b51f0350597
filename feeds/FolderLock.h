// The run's hold on its folder, and what an interrupted run left there.
#pragma once

#include <filesystem>

#include "shared/UniqueFd.h"

namespace nd::feeds::feedrun {

// Keeps one run at a time in a folder: two runs from an overlapping timer would race for the state.
// The lock is on the folder itself, so a run leaves no file behind for it: whoever may read the folder
// may lock it, whichever user ran before.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder);
  // 0 once the lock is held, else the reason: EWOULDBLOCK while another run holds it.
  int Take() const;

 private:
  UniqueFd fd_;
  int openError_;
};

// Temporary files a run that was killed left behind (".technol.nws.Ab12Cd"), and an earlier version's
// lock file; only a run holding the folder's lock may remove them, since no other run is writing one.
void RemoveLeftovers(const std::filesystem::path& folder);

}  // namespace nd::feeds::feedrun
