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

void SerialKit::OpenLine(std::unique_ptr<Line> line) {
  if (line_ || !line) return;
  line_ = std::move(line);
  line_->SetHoldBreaker(holdBreaker_);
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
  if (filters_.empty()) {
    line_->DiscardInput();
    return;
  }
  // Read through the filters and dropped, so that a sequence cut by the discard does not leave them
  // out of step (the rest of a subnegotiation would show as typed text). A caller sending faster than
  // memory copies stops this after a bounded amount.
  constexpr std::size_t kMostDiscarded = 1 << 20;
  std::array<std::uint8_t, 4096> buffer{};
  std::string dropped;
  for (std::size_t total = 0; total < kMostDiscarded;) {
    const std::size_t got = line_->ReadSome(buffer);
    if (got == 0) break;
    total += got;
    std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), got);
    for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
      std::string passed;
      (*it)->FromLine(bytes, passed);
      dropped.swap(passed);
      bytes = dropped;
    }
  }
}

int SerialKit::CharReady() {
  if (!line_ || line_->CarrierLost()) return 0;
  if (readPos_ < received_.size()) return 1;
  received_.clear();
  readPos_ = 0;
  std::array<std::uint8_t, 4096> buffer{};
  const std::size_t got = line_->ReadSome(buffer);
  received_.assign(reinterpret_cast<const char*>(buffer.data()), got);
  for (auto it = filters_.rbegin(); it != filters_.rend() && !received_.empty(); ++it) {
    std::string passed;
    (*it)->FromLine(received_, passed);
    received_.swap(passed);
  }
  return !received_.empty() && !line_->CarrierLost() ? 1 : 0;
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
    WriteToLine(text);
    return;
  }
  pending_.append(text);
  if (pending_.size() >= outputChunk_) FlushOutput();
}

void SerialKit::FlushOutput() {
  if (!line_ || pending_.empty()) return;
  std::string out;
  out.swap(pending_);
  WriteToLine(out);
}

void SerialKit::WriteToLine(std::string_view bytes) {
  // One scratch text per stage, kept between calls so that steady output allocates nothing.
  if (scratch_.size() < filters_.size()) scratch_.resize(filters_.size());
  for (std::size_t i = 0; i < filters_.size(); ++i) bytes = filters_[i]->ToLine(bytes, scratch_[i]);
  line_->Write(bytes);
}

}  // namespace nd
