// The caller's line on a terminal device: a serial port, a USB modem or a pseudo-terminal.
//
// Opening keeps the speed and character format the BBS set and makes the transfer raw and 8-bit
// clean, with the flow control asked for. DTR and RTS are raised and HUPCL is switched off while the
// line is held, so that neither closing nor the process ending can hang the caller up. Closing gives
// the device back exactly as it was found, with output running (a caller's last XOFF undone).
//
// The carrier is the DCD line where the device has modem lines. A pseudo-terminal has none: there the
// caller is gone once the other side has hung up.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "shared/UniqueFd.h"
#include "door/link/Line.h"

namespace nd {

// Reads the device's modem lines (TIOCM_* bits) as TIOCMGET does: false with errno set when it cannot,
// as on a device that has none. Replaceable so that a test can play a modem's DCD on a pseudo-terminal.
using ModemLinesReader = std::function<bool(int fd, int& lines)>;
bool ReadModemLines(int fd, int& lines);
// Raises (TIOCMBIS) or lowers (TIOCMBIC) the modem lines given as TIOCM_* bits, leaving the others as
// they are. Replaceable for the same reason: a test sees what the door does to DTR and RTS.
using ModemLinesChanger = std::function<void(int fd, unsigned long request, int lines)>;
void ChangeModemLines(int fd, unsigned long request, int lines);

class TtyLine final : public Line {
 public:
  // fd: opened read-write, non-blocking and without becoming the controlling terminal.
  // handshake: 0 none, 1 XON/XOFF, 2 CTS, anything else both.
  // Throws DoorFailure 57 when fd is not a terminal. A terminal already hung up is taken as a line
  // whose caller is gone.
  TtyLine(UniqueFd fd, int handshake, ModemLinesReader readModemLines = ReadModemLines,
          ModemLinesChanger changeModemLines = ChangeModemLines);
  ~TtyLine() override;
  TtyLine(const TtyLine&) = delete;
  TtyLine& operator=(const TtyLine&) = delete;

  int InputFd() const override { return fd_.Get(); }
  std::size_t ReadSome(std::span<std::uint8_t> buffer) override;
  void DiscardInput() override;
  std::size_t WriteSome(std::string_view bytes) override;
  void DiscardOutput() override;
  bool CarrierLost() override;
  void PollResult(short inputEvents, short outputEvents) override;
  std::int64_t CarrierCheckInterval() const override { return hasModemLines_ ? 250 : -1; }

 private:
  bool CarrierDetectLow();

  UniqueFd fd_;
  ModemLinesReader readModemLines_;
  ModemLinesChanger changeModemLines_;
  termios found_{};
  bool restoreOnClose_ = false;
  bool hasModemLines_ = false;
  int foundModemLines_ = 0;
  bool hungUp_ = false;
  bool carrierLow_ = false;
  std::chrono::steady_clock::time_point nextCarrierRead_{};
  std::chrono::steady_clock::time_point nextHangUpPoll_{};
};

}  // namespace nd
