/*
 * Moves bytes over a stream socket without blocking and gathers the signs of a departed peer into
 * gone_. A read, a write or a poll result can set that flag, and nothing here clears it. Once it
 * is set, reads return 0 and writes claim every byte, so CarrierLost() is what tells a departed
 * caller from a quiet one.
 */
#include "door/link/SocketLine.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "door/base/ErrorNumbers.h"

namespace nd {

namespace {

bool MeansGone(int error) {
  return error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ETIMEDOUT ||
         error == ECONNABORTED || error == EHOSTUNREACH || error == ENETUNREACH;
}

}  // namespace

bool IsStreamSocket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return false;
  int domain = 0;
  length = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return false;
  return domain == AF_INET || domain == AF_INET6 || domain == AF_UNIX;
}

std::size_t SocketLine::ReadSome(std::span<std::uint8_t> buffer) {
  // An empty buffer must not reach recv(): a zero-length read returns 0, which below would be
  // taken for end of file.
  if (gone_ || buffer.empty()) return 0;
  for (;;) {
    const ssize_t got = recv(fd_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got > 0) return static_cast<std::size_t>(got);
    // The zero case is tested first because errno means something only after a -1.
    if (got == 0 || MeansGone(errno)) {
      gone_ = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    FailOnDevice(errno, "reading from", fd_.Get());
  }
}

void SocketLine::DiscardInput() {
  std::array<std::uint8_t, 4096> buffer{};
  while (ReadSome(buffer) > 0) {
  }
}

std::size_t SocketLine::WriteSome(std::string_view bytes) {
  // Returning 0 would mean the output is held for later; claiming the full size lets it be
  // dropped, since nobody is left to take it.
  if (gone_) return bytes.size();
  for (;;) {
    const ssize_t put = send(fd_.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put >= 0) return static_cast<std::size_t>(put);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (!MeansGone(errno)) FailOnDevice(errno, "writing to", fd_.Get());
    gone_ = true;
    return bytes.size();
  }
}

SocketLine::SocketLine(UniqueFd socket) : fd_(std::move(socket)) {
  // A caller gone before the door came is seen at the start; later, reads, sends and every wait see it.
  pollfd state{fd_.Get(), POLLRDHUP, 0};
  if (poll(&state, 1, 0) > 0) PollResult(state.revents, 0);
}

void SocketLine::PollResult(short inputEvents, short /*outputEvents*/) {
  // POLLRDHUP: the caller's FIN. A caller who half-closes has left, even with output still held.
  if ((inputEvents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0) gone_ = true;
}

}  // namespace nd
