#include "door/link/SerialKit.h"

#include <array>

#include "door/base/Failure.h"

namespace nd {

namespace {
// One read of the line: also the most a chunk of typed input can hold.
constexpr std::size_t kReceiveSize = 4096;
}  // namespace

SerialKit::~SerialKit() { ClosePort(); }

void SerialKit::OpenPort(int port, int irq, int /*dataBits*/, int /*parity*/, std::int32_t /*speed*/,
                         int handshake) {
  if (line_ || port == 0) return;
  line_ = opener_(port, irq, handshake);
}

void SerialKit::ClosePort(bool discardHeld) {
  if (!line_) return;
  try {
    PushOutput();
    if (discardHeld) line_->DiscardOutput();
  } catch (const DoorFailure&) {
    // The port is being released: output the device refuses now is dropped with it.
  }
  queue_.clear();
  headTaken_ = 0;
  backlog_ = 0;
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

std::size_t SerialKit::Receive() {
  std::array<std::uint8_t, kReceiveSize> buffer{};
  const std::size_t got = line_->ReadSome(buffer);
  received_.assign(reinterpret_cast<const char*>(buffer.data()), got);
  readPos_ = 0;
  return got;
}

int SerialKit::CharReady() {
  if (!line_ || line_->CarrierLost()) return 0;
  if (readPos_ < received_.size()) return 1;
  return Receive() > 0 && !line_->CarrierLost() ? 1 : 0;
}

int SerialKit::ReadChar() {
  if (readPos_ >= received_.size()) return 0;
  return static_cast<std::uint8_t>(received_[readPos_++]);
}

int SerialKit::CarrierLost() { return line_ && line_->CarrierLost() ? 1 : 0; }

void SerialKit::SendString(std::string_view text) {
  if (!line_ || text.empty()) return;
  Enqueue(text);
  PushIfGathered();
}

void SerialKit::SendMoved(std::string&& text) {
  if (!line_ || text.empty()) return;
  Enqueue(std::move(text));
  PushIfGathered();
}

void SerialKit::Enqueue(std::string_view text) {
  // Small pieces gather in the newest entry, so that the line gets them in few writes.
  if (queue_.empty() || queue_.back().size() >= outputChunk_) {
    queue_.emplace_back();
  }
  queue_.back().append(text);
  backlog_ += text.size();
}

void SerialKit::Enqueue(std::string&& text) {
  if (text.size() < outputChunk_) return Enqueue(std::string_view(text));
  backlog_ += text.size();
  queue_.push_back(std::move(text));
}

void SerialKit::PushIfGathered() {
  if (backlog_ >= outputChunk_) PushOutput();
}

std::size_t SerialKit::PushOutput() {
  std::size_t taken = 0;
  while (line_ && !queue_.empty()) {
    const std::string_view head = std::string_view(queue_.front()).substr(headTaken_);
    const std::size_t took = line_->WriteSome(head);
    taken += took;
    backlog_ -= took;
    headTaken_ += took;
    if (took < head.size()) break;
    queue_.pop_front();
    headTaken_ = 0;
  }
  return taken;
}

void SerialKit::DropOutput() {
  queue_.clear();
  headTaken_ = 0;
  backlog_ = 0;
}

LineWatch SerialKit::Watch() const {
  if (!line_) return {};
  return LineWatch{line_->InputFd(), line_->OutputFd(), backlog_ > 0, true, line_->CarrierCheckInterval()};
}

}  // namespace nd
