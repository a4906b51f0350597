// The serial-port kit: one caller line at most, opened once and closed once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/link/Line.h"
#include "door/link/LineFilter.h"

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
  // The same for a line already open (one the host handed over); null leaves the kit inactive.
  void OpenLine(std::unique_ptr<Line> line);
  // The stages between the kit and the line, listed from the kit's side to the line's (the caller's
  // character set first, telnet last): output passes them in this order, input the other way round.
  void SetFilters(std::vector<std::unique_ptr<LineFilter>> filters) { filters_ = std::move(filters); }
  void ClosePort();
  void FlushInput();
  int CharReady();
  int ReadChar();
  int CarrierLost();
  void SendString(std::string_view text);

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
  // Output through the filters to the line.
  void WriteToLine(std::string_view bytes);

  std::unique_ptr<Line> line_;
  std::vector<std::unique_ptr<LineFilter>> filters_;
  std::string received_;
  std::size_t readPos_ = 0;
  std::string pending_;  // output not yet handed to the line
  std::vector<std::string> scratch_;  // one per filter
};

}  // namespace nd
