// The serial-port kit: one caller line at most, opened once and closed once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "door/link/CharsetFilter.h"
#include "door/link/Line.h"

namespace nd {

// Opens the line for a port value (0 is never passed) and an IRQ; throws DoorFailure when it cannot.
using LineOpener = std::function<std::unique_ptr<Line>(int port, int irq, int handshake)>;

class SerialKit {
 public:
  // Output is handed to the line in pieces of outputChunk bytes or at the next wait, whichever comes
  // first: a news page then costs a few writes instead of one per colour sequence and line end.
  // A chunk of 0 hands every string over at once.
  static constexpr std::size_t kDefaultOutputChunk = 16 * 1024;
  explicit SerialKit(LineOpener opener, std::size_t outputChunk = kDefaultOutputChunk)
      : opener_(std::move(opener)), outputChunk_(outputChunk) {}
  ~SerialKit();
  SerialKit(const SerialKit&) = delete;
  SerialKit& operator=(const SerialKit&) = delete;

  // Decides when a write held by the caller must give up; given to every line the kit opens.
  void SetHoldBreaker(HoldBreaker breaker) { holdBreaker_ = std::move(breaker); }

  // Port 0 leaves the kit inactive. The speed is always 0 here: the line keeps what the BBS set.
  void OpenPort(int port, int irq, int dataBits, int parity, std::int32_t speed, int handshake);
  void ClosePort();
  void FlushInput();
  int CharReady();
  int ReadChar();
  int CarrierLost();
  void SendString(std::string_view text);

  // The caller's character set on the line (see CharsetFilter.h): code page 437 until UTF-8 is asked
  // for. Input is read as UTF-8 where it is UTF-8 either way.
  void UseUtf8(bool on) { charset_.SetUtf8(on); }
  bool Utf8() const { return charset_.Utf8(); }

  // Hands buffered output to the line; called before every wait and at close.
  void FlushOutput();
  // Milliseconds a wait may last before the carrier is looked at again; negative for no limit.
  std::int64_t CarrierCheckInterval() const { return line_ ? line_->CarrierCheckInterval() : -1; }
  // The line's descriptor to wait on, or -1.
  int Fd() const { return line_ ? line_->Fd() : -1; }

 private:
  LineOpener opener_;
  HoldBreaker holdBreaker_;
  std::size_t outputChunk_;
  // Output on its way to the line, in the caller's character set.
  void WriteToLine(std::string_view text);

  std::unique_ptr<Line> line_;
  CharsetFilter charset_;
  std::string encoded_;  // scratch of the character set's output
  std::string received_;  // input read as code page 437, not yet taken
  std::size_t readPos_ = 0;
  // Where one chunk of received_ ends and a later one begins: CharReady gives 0 there once, so that
  // bytes held back for a character that never completed stay the chunk they arrived as.
  static constexpr std::size_t kNoChunkEnd = static_cast<std::size_t>(-1);
  std::size_t chunkEnd_ = kNoChunkEnd;
  std::string pending_;  // output not yet handed to the line
};

}  // namespace nd
