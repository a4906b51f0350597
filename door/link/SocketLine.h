// The caller's line on a stream socket (TCP or Unix) the host handed over.
//
// The socket's file description is shared with the host, which may go on talking to the caller after
// the door: nothing about it is changed. No file flags (every call is MSG_DONTWAIT instead of a
// non-blocking descriptor), no socket options, no shutdown(); MSG_NOSIGNAL on every send. The door's
// descriptor is simply closed at the end.
//
// The caller is gone at end of file, a reset, a broken pipe, or a poll() hang-up (POLLHUP, POLLRDHUP,
// POLLERR) found at the start or by any wait. A caller who stops reading fills the socket buffer: WriteSome() takes nothing, and the
// output is held exactly as XOFF holds it on a serial line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "shared/UniqueFd.h"
#include "door/link/Line.h"

namespace nd {

class SocketLine final : public Line {
 public:
  explicit SocketLine(UniqueFd socket);

  int InputFd() const override { return fd_.Get(); }
  std::size_t ReadSome(std::span<std::uint8_t> buffer) override;
  void DiscardInput() override;
  std::size_t WriteSome(std::string_view bytes) override;
  bool CarrierLost() override { return gone_; }
  void PollResult(short inputEvents, short outputEvents) override;

 private:
  UniqueFd fd_;
  bool gone_ = false;
};

// Whether the descriptor is a stream socket the door can talk on: TCP over IPv4 or IPv6, or Unix.
bool IsStreamSocket(int fd);

}  // namespace nd
