// The caller's transport as the serial kit uses it: a byte pipe with a carrier.
// A terminal device, a pseudo-terminal or a test script can stand behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace nd {

// Asked again and again while the caller holds output (XOFF, CTS down, a full driver buffer), with how
// long it has been held: true when the door must stop waiting because the session has to end.
using HoldBreaker = std::function<bool(std::int64_t heldMs)>;

class Line {
 public:
  virtual ~Line() = default;  // restores the device exactly as it was found, without hanging up

  void SetHoldBreaker(HoldBreaker breaker) { holdBreaker_ = std::move(breaker); }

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
  // Hands every byte to the device, waiting while output is held; drops the rest when the carrier goes
  // or the hold breaker says the session must end.
  virtual void Write(std::string_view bytes) = 0;

 protected:
  // For a write that is held: true when it must drop the rest. Once that happened, every later hold
  // gives up at once, since the session is on its way out.
  bool MustStopWaiting(std::int64_t heldMs) {
    if (!holdBroken_ && holdBreaker_ && holdBreaker_(heldMs)) holdBroken_ = true;
    return holdBroken_;
  }

 private:
  HoldBreaker holdBreaker_;
  bool holdBroken_ = false;
};

}  // namespace nd
