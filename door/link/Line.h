// The caller's transport as the serial kit uses it: a byte pipe with a carrier.
// A terminal device, a pseudo-terminal or a test script can stand behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace nd {

class Line {
 public:
  virtual ~Line() = default;  // restores the device exactly as it was found, without hanging up

  // Descriptor to wait on for input (and hang-up); -1 when there is none.
  virtual int Fd() const = 0;
  // Whatever has arrived, without waiting; 0 when nothing has.
  virtual std::size_t ReadSome(std::span<std::uint8_t> buffer) = 0;
  // Throws away everything received and not yet read.
  virtual void DiscardInput() = 0;
  // True once the caller is gone (carrier detect low, or the other side hung up).
  virtual bool CarrierLost() = 0;
  // How long a wait for input may last before the carrier must be looked at again: a modem's carrier
  // detect going low wakes no poll(), a pseudo-terminal's hang-up does. Negative means no limit.
  virtual std::int64_t CarrierCheckInterval() const { return -1; }
  // Hands every byte to the device, waiting while output is held; drops the rest when the carrier goes.
  virtual void Write(std::string_view bytes) = 0;
};

}  // namespace nd
