#include "setup/InputBytes.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "setup/SetupEndings.h"

namespace nd::setup {

InputBytes::InputBytes(int fd, const EndingSignals& signals) : fd_(fd), signals_(signals) {}

char InputBytes::Next() {
  if (start_ == end_) Fill(-1);
  return buffer_[start_++];
}

std::optional<char> InputBytes::NextWithin(std::chrono::milliseconds wait) {
  if (start_ == end_ && !Fill(static_cast<int>(wait.count()))) return std::nullopt;
  return buffer_[start_++];
}

bool InputBytes::Fill(int waitMilliseconds) {
  for (;;) {
    pollfd watched{fd_, POLLIN, 0};
    const timespec limit{waitMilliseconds / 1000, (waitMilliseconds % 1000) * 1'000'000L};
    const int ready = ::ppoll(&watched, 1, waitMilliseconds < 0 ? nullptr : &limit, &signals_.WaitMask());
    if (ready < 0) {
      if (errno != EINTR) throw InputEnded{};
      if (signals_.Arrived()) throw Interrupted{};
      continue;
    }
    if (ready == 0) return false;
    const ssize_t count = ::read(fd_, buffer_.data(), buffer_.size());
    if (count > 0) {
      start_ = 0;
      end_ = static_cast<std::size_t>(count);
      return true;
    }
    // EAGAIN comes from a descriptor left non-blocking by whoever started the program.
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    throw InputEnded{};  // end of file, or EIO from a terminal that has hung up
  }
}

}  // namespace nd::setup
