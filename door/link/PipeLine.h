// The caller's line on a pair of pipes: the host reads what the door writes on standard output and
// feeds the caller's keys into standard input.
//
// The descriptors are the host's too: their file flags stay as they are. Every read and write is
// preceded by a poll() that says it cannot block, and a write is never more than PIPE_BUF bytes, which
// a pipe reported writable always takes whole. End of file on the input or a broken pipe on the output
// means the caller is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "shared/UniqueFd.h"
#include "door/link/Line.h"

namespace nd {

class PipeLine final : public Line {
 public:
  // in: read end, out: write end; both owned (duplicates of the standard streams).
  PipeLine(UniqueFd in, UniqueFd out);

  int InputFd() const override { return in_.Get(); }
  int OutputFd() const override { return out_.Get(); }
  std::size_t ReadSome(std::span<std::uint8_t> buffer) override;
  void DiscardInput() override;
  std::size_t WriteSome(std::string_view bytes) override;
  bool CarrierLost() override { return gone_; }
  void PollResult(short inputEvents, short outputEvents) override;

 private:
  UniqueFd in_;
  UniqueFd out_;
  bool gone_ = false;
};

// Whether the descriptor is a pipe or a FIFO.
bool IsPipe(int fd);

}  // namespace nd
