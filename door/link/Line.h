// The caller's transport as the serial kit uses it: a byte pipe with a carrier.
// A terminal device, a pseudo-terminal, a socket, a pair of pipes or a test script can stand behind it.
//
// The contract, for anyone writing a line:
//
// - Nothing here ever waits. The door waits in one place only, the event loop's poll(): it asks the kit
//   for a LineWatch (the line's descriptors and whether output is pending) and polls InputFd() for
//   POLLIN and, while the kit holds output, OutputFd() for POLLOUT. A line therefore never blocks, sleeps
//   or polls with a timeout of its own; a held caller (XOFF, CTS down, a full driver or socket buffer)
//   is simply output that WriteSome() did not take yet, and the door serves its events meanwhile.
// - Every wait watches InputFd() for the other side leaving (POLLRDHUP, and the POLLHUP and POLLERR that
//   poll() always reports), whatever else it waits for, and hands what it found to PollResult(): a
//   caller who leaves while output is held is seen in that very wait, not when the hold gives way.
// - WriteSome() takes as many bytes as the device accepts right now, in order, and returns how many it
//   took: 0 when the device is full. Bytes it took are the line's business from then on. Once the
//   caller is gone it takes every byte given and drops it (so the kit never waits for nobody), and
//   CarrierLost() says so. A failure of the device itself throws DoorFailure 57.
// - ReadSome() returns what has arrived, without waiting; 0 when nothing has (or the caller is gone).
//   A read that sees the other side hang up marks the carrier lost.
// - CarrierLost() is asked between every two pieces of output, so it must be cheap: it says what reads,
//   writes and waits have found, and asks the device only where that costs nothing or by the clock,
//   never every so many questions. When the carrier can drop without waking a poll() (a modem's DCD),
//   CarrierCheckInterval() tells the event loop how often to wake up to look.
// - A line changes nothing it shares with the host beyond what it restores on destruction: a terminal's
//   modes are given back exactly, a socket's file flags are never touched (use MSG_DONTWAIT and
//   MSG_NOSIGNAL), and nothing is ever shut down or hung up.
//
// Byte filters (telnet, the caller's character set) do not belong in a line: the serial kit has one
// place where output bytes go to the line and one where input bytes come from it (see SerialKit.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nd {

class Line;

// What the event loop waits on for the caller's line.
struct LineWatch {
  int inputFd = -1;           // polled for POLLIN while wantsInput, and for the other side leaving always
  int outputFd = -1;          // polled for POLLOUT while wantsOutput
  bool wantsOutput = false;   // the kit holds output the line has not taken yet
  bool wantsInput = true;     // false while only room for output is waited for: typed input stays unread
  std::int64_t maxWait = -1;  // milliseconds until the carrier must be looked at again; negative: no limit
  Line* line = nullptr;       // told what the wait found on the descriptors (Line::PollResult)
};

class Line {
 public:
  virtual ~Line() = default;  // restores the device exactly as it was found, without hanging up

  // Descriptor that becomes readable when input arrives (and that reports a hang-up); -1 when none.
  virtual int InputFd() const = 0;
  // Descriptor that becomes writable when output can go on; the same as InputFd() unless the line has
  // separate descriptors for each direction (a pair of pipes).
  virtual int OutputFd() const { return InputFd(); }

  // Whatever has arrived, without waiting; 0 when nothing has.
  virtual std::size_t ReadSome(std::span<std::uint8_t> buffer) = 0;
  // Throws away everything received and not yet read.
  virtual void DiscardInput() = 0;

  // As many of the bytes as the device takes now, in order, without waiting: how many it took. When the
  // caller is gone every byte is taken and dropped.
  virtual std::size_t WriteSome(std::string_view bytes) = 0;
  // Throws away output the device has taken but not yet sent (a serial port's queue), so that closing
  // does not wait for it to drain; called when the door gives up on held output at the end.
  virtual void DiscardOutput() {}

  // True once the caller is gone (carrier detect low, or the other side hung up).
  virtual bool CarrierLost() = 0;
  // What a wait's poll() found (revents) on InputFd() and, for a line with two descriptors, on
  // OutputFd(): a line whose other side has left marks its caller gone. A line without descriptors
  // has nothing to learn here.
  virtual void PollResult(short /*inputEvents*/, short /*outputEvents*/) {}
  // How long a wait may last before the carrier must be looked at again: a modem's carrier detect going
  // low wakes no poll(), a pseudo-terminal's or socket's hang-up does. Negative means no limit.
  virtual std::int64_t CarrierCheckInterval() const { return -1; }
};

}  // namespace nd
