#include "door/link/SerialKit.h"

#include <array>

#include "door/base/Failure.h"

namespace nd {

SerialKit::~SerialKit() { ClosePort(); }

void SerialKit::OpenPort(int port, int irq, int /*dataBits*/, int /*parity*/, std::int32_t /*speed*/,
                         int handshake) {
  if (line_ || port == 0) return;
  line_ = opener_(port, irq, handshake);
  if (line_) line_->SetHoldBreaker(holdBreaker_);
}

void SerialKit::ClosePort() {
  if (!line_) return;
  try {
    FlushOutput();
  } catch (const DoorFailure&) {
    // The port is being released: output the device refuses now is dropped with it.
  }
  line_.reset();
  received_.clear();
  readPos_ = 0;
}

void SerialKit::FlushInput() {
  if (!line_) return;
  received_.clear();
  readPos_ = 0;
  line_->DiscardInput();
}

int SerialKit::CharReady() {
  if (!line_ || line_->CarrierLost()) return 0;
  if (readPos_ < received_.size()) return 1;
  received_.clear();
  readPos_ = 0;
  std::array<std::uint8_t, 4096> buffer{};
  std::size_t got = line_->ReadSome(buffer);
  received_.assign(reinterpret_cast<const char*>(buffer.data()), got);
  return got > 0 && !line_->CarrierLost() ? 1 : 0;
}

int SerialKit::ReadChar() {
  if (readPos_ >= received_.size()) return 0;
  return static_cast<std::uint8_t>(received_[readPos_++]);
}

int SerialKit::CarrierLost() { return line_ && line_->CarrierLost() ? 1 : 0; }

void SerialKit::SendString(std::string_view text) {
  if (!line_ || text.empty()) return;
  // A text of a chunk or more goes to the line as it stands: copied first, a huge news line would
  // be held twice.
  if (text.size() >= outputChunk_) {
    FlushOutput();
    line_->Write(text);
    return;
  }
  pending_.append(text);
  if (pending_.size() >= outputChunk_) FlushOutput();
}

void SerialKit::FlushOutput() {
  if (!line_ || pending_.empty()) return;
  std::string out;
  out.swap(pending_);
  line_->Write(out);
}

}  // namespace nd
