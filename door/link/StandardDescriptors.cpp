#include "door/link/StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace nd {

namespace {
bool g_wasClosed[3] = {false, false, false};
}  // namespace

void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: the lower ones are open by now, so this is fd itself. Not close-on-exec,
    // as standard descriptors are not.
    const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened == fd) {
      g_wasClosed[fd] = true;
    } else if (opened >= 0) {
      close(opened);
    }
  }
}

bool StandardDescriptorWasClosed(int fd) { return fd >= 0 && fd < 3 && g_wasClosed[fd]; }

}  // namespace nd
