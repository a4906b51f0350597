// A caller's line whose other side closed before the door came: the caller is gone, which is for the
// carrier check to tell, not a device failure.
#pragma once

#include "door/link/Line.h"

namespace nd {

class HungUpLine final : public Line {
 public:
  int InputFd() const override { return -1; }
  std::size_t ReadSome(std::span<std::uint8_t>) override { return 0; }
  void DiscardInput() override {}
  std::size_t WriteSome(std::string_view bytes) override { return bytes.size(); }
  bool CarrierLost() override { return true; }
};

}  // namespace nd
