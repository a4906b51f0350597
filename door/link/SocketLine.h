// The caller's line on a stream socket (TCP or Unix) the host handed over.
//
// The socket's file description is shared with the host, which may go on talking to the caller after
// the door: nothing about it is changed. No file flags (every call is MSG_DONTWAIT instead of a
// non-blocking descriptor), no socket options, no shutdown(); MSG_NOSIGNAL on every send. The door's
// descriptor is simply closed at the end.
//
// The caller is gone at end of file, a reset, a broken pipe, or a poll() hang-up (POLLHUP, POLLRDHUP,
// POLLERR). A caller who stops reading fills the socket buffer: the output is held like XOFF on a
// serial line, and gives way as a held serial line does.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "door/base/UniqueFd.h"
#include "door/link/Line.h"

namespace nd {

class SocketLine final : public Line {
 public:
  explicit SocketLine(UniqueFd socket) : fd_(std::move(socket)) {}

  int Fd() const override { return fd_.Get(); }
  std::size_t ReadSome(std::span<std::uint8_t> buffer) override;
  void DiscardInput() override;
  bool CarrierLost() override;
  void Write(std::string_view bytes) override;

 private:
  // Waits until the socket takes output again; false when the caller is gone or the wait must end.
  bool WaitUntilWritable();

  UniqueFd fd_;
  bool gone_ = false;
  std::chrono::steady_clock::time_point nextHangUpPoll_{};
};

// Whether the descriptor is a connected-kind stream socket the door can talk on (TCP over IPv4 or
// IPv6, or a Unix stream socket).
bool IsStreamSocket(int fd);

}  // namespace nd
