#include "door/link/PipeLine.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "door/base/ErrorNumbers.h"

namespace nd {

namespace {

// What a poll() of no time finds on the descriptor.
short PollNow(int fd, short events) {
  pollfd state{fd, events, 0};
  int ready;
  do {
    ready = poll(&state, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 ? state.revents : 0;
}

}  // namespace

bool IsPipe(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

std::size_t PipeLine::ReadSome(std::span<std::uint8_t> buffer) {
  if (gone_ || buffer.empty()) return 0;
  if ((PollNow(in_.Get(), POLLIN) & (POLLIN | POLLHUP | POLLERR)) == 0) return 0;
  for (;;) {
    // The poll said this read cannot block: data, or the end of file once the writer has gone.
    const ssize_t got = read(in_.Get(), buffer.data(), buffer.size());
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return 0;  // a host that made the pipe non-blocking itself
    if (got < 0 && errno != EIO) FailOnDevice(errno, "reading from", in_.Get());
    gone_ = true;
    return 0;
  }
}

void PipeLine::DiscardInput() {
  std::array<std::uint8_t, 4096> buffer{};
  while (ReadSome(buffer) > 0) {
  }
}

std::size_t PipeLine::WriteSome(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size() && !gone_) {
    const short ready = PollNow(out_.Get(), POLLOUT);
    if ((ready & (POLLERR | POLLHUP)) != 0) {
      gone_ = true;
      break;
    }
    if ((ready & POLLOUT) == 0) return done;
    const std::size_t piece = std::min<std::size_t>(bytes.size() - done, PIPE_BUF);
    const ssize_t put = write(out_.Get(), bytes.data() + done, piece);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EPIPE) {
      gone_ = true;
    } else if (put < 0 && errno == EAGAIN) {
      return done;
    } else if (put < 0 && errno != EINTR) {
      FailOnDevice(errno, "writing to", out_.Get());
    }
  }
  return gone_ ? bytes.size() : done;
}

PipeLine::PipeLine(UniqueFd in, UniqueFd out) : in_(std::move(in)), out_(std::move(out)) {
  // A caller gone before the door came is seen at the start; later, reads, writes and every wait see it.
  pollfd ends[2] = {{in_.Get(), 0, 0}, {out_.Get(), 0, 0}};
  if (poll(ends, 2, 0) > 0) PollResult(ends[0].revents, ends[1].revents);
}

void PipeLine::PollResult(short inputEvents, short outputEvents) {
  // A hang-up on the input: the host's end is closed (keys still unread do not matter any more); on
  // the output: nobody reads.
  if (((inputEvents | outputEvents) & (POLLERR | POLLHUP | POLLNVAL)) != 0) gone_ = true;
}

}  // namespace nd
