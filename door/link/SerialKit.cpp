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

void SerialKit::OpenLine(std::unique_ptr<Line> line) {
  if (!line_) line_ = std::move(line);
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
  knownEmpty_ = true;
  if (filters_.empty()) {
    line_->DiscardInput();
    return;
  }
  // Read through the filters and dropped, so that a sequence cut by the discard does not leave them
  // out of step (the rest of a subnegotiation would show as typed text). A caller sending faster than
  // memory copies stops this after a bounded amount.
  constexpr std::size_t kMostDiscarded = 1 << 20;
  std::array<std::uint8_t, kReceiveSize> buffer{};
  std::string dropped;
  for (std::size_t total = 0; total < kMostDiscarded;) {
    const std::size_t got = line_->ReadSome(buffer);
    if (got == 0) break;
    total += got;
    dropped.clear();
    FilterInput(std::string_view(reinterpret_cast<const char*>(buffer.data()), got), dropped);
  }
}

void SerialKit::FilterInput(std::string_view bytes, std::string& out) {
  std::string passed(bytes);
  for (auto it = filters_.rbegin(); it != filters_.rend() && !passed.empty(); ++it) {
    std::string next;
    (*it)->FromLine(passed, next);
    passed.swap(next);
  }
  out.append(passed);
}

std::size_t SerialKit::Receive() {
  std::array<std::uint8_t, kReceiveSize> buffer{};
  const std::size_t got = line_->ReadSome(buffer);
  knownEmpty_ = got < buffer.size();
  readPos_ = 0;
  received_.clear();
  const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), got);
  if (filters_.empty()) {
    received_.assign(bytes);
  } else if (got > 0) {
    FilterInput(bytes, received_);
  }
  return received_.size();
}

int SerialKit::CharReady() {
  if (!line_ || line_->CarrierLost()) return 0;
  if (readPos_ < received_.size()) return 1;
  if (knownEmpty_) return 0;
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

std::string_view SerialKit::FilterOutput(std::string_view text) {
  if (scratch_.size() < filters_.size()) scratch_.resize(filters_.size());
  for (std::size_t i = 0; i < filters_.size(); ++i) text = filters_[i]->ToLine(text, scratch_[i]);
  return text;
}

void SerialKit::Enqueue(std::string_view text) {
  text = FilterOutput(text);
  // Small pieces gather in the newest entry, so that the line gets them in few writes.
  if (queue_.empty() || queue_.back().size() >= outputChunk_) {
    queue_.emplace_back();
  }
  queue_.back().append(text);
  backlog_ += text.size();
}

void SerialKit::Enqueue(std::string&& text) {
  if (text.size() < outputChunk_) return Enqueue(std::string_view(text));
  // Unchanged by the filters (no byte 255 to double, say), the text itself is queued.
  const std::string_view filtered = FilterOutput(text);
  if (filtered.data() != text.data() || filtered.size() != text.size()) text = std::string(filtered);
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
  knownEmpty_ = false;
  if (!line_) return {};
  return LineWatch{line_->InputFd(), line_->OutputFd(), backlog_ > 0, true, line_->CarrierCheckInterval()};
}

}  // namespace nd
