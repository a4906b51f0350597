#include "door/link/SerialKit.h"

#include <array>

#include "door/base/Failure.h"

namespace nd {

namespace {
// One read of the line: also the most a chunk of typed input can hold.
constexpr std::size_t kReceiveSize = 4096;
// The most of the queue translated at once.
constexpr std::size_t kPieceSize = SerialKit::kDefaultOutputChunk;

bool ContinuesACharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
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
  piece_.clear();
  pieceTaken_ = 0;
  backlog_ = 0;
  line_.reset();
  received_.clear();
  readPos_ = 0;
  chunkEnd_ = kNoChunkEnd;
  charset_.DiscardHeld();
}

void SerialKit::FlushInput() {
  if (!line_) return;
  received_.clear();
  readPos_ = 0;
  chunkEnd_ = kNoChunkEnd;
  charset_.DiscardHeld();
  line_->DiscardInput();
}

std::size_t SerialKit::Receive() {
  std::array<std::uint8_t, kReceiveSize> buffer{};
  const std::size_t got = line_->ReadSome(buffer);
  received_.clear();
  readPos_ = 0;
  if (got == 0) return 0;
  const std::size_t apart = charset_.Decode({reinterpret_cast<const char*>(buffer.data()), got}, received_);
  chunkEnd_ = apart > 0 ? apart : kNoChunkEnd;
  return received_.size();
}

int SerialKit::CharReady() {
  if (!line_ || line_->CarrierLost()) return 0;
  if (readPos_ == chunkEnd_) chunkEnd_ = kNoChunkEnd;  // the next chunk begins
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
  while (line_) {
    const bool translated = pieceTaken_ < piece_.size();
    std::string_view bytes;
    if (translated) {
      bytes = std::string_view(piece_).substr(pieceTaken_);
    } else if (queue_.empty()) {
      break;
    } else {
      // What needs no translating goes from the queue as it stands, a piece at most at a time so
      // that a line taking little does not have a huge head looked through again and again.
      bytes = std::string_view(queue_.front()).substr(headTaken_);
      if (charset_.Utf8()) {
        bytes = bytes.substr(0, charset_.Unchanged(bytes.substr(0, kPieceSize)));
        if (bytes.empty()) {
          TranslateNextPiece();
          continue;
        }
      }
    }
    const std::size_t took = line_->WriteSome(bytes);
    taken += took;
    backlog_ -= took;
    if (translated) {
      pieceTaken_ += took;
    } else {
      headTaken_ += took;
      if (headTaken_ == queue_.front().size()) {
        queue_.pop_front();
        headTaken_ = 0;
      }
    }
    if (took < bytes.size()) break;
  }
  return taken;
}

void SerialKit::TranslateNextPiece() {
  const std::string_view piece = std::string_view(queue_.front()).substr(headTaken_, kPieceSize);
  // Translated into piece_ itself: the piece begins with a byte that changes, so it is never the text.
  const std::string_view out = charset_.Encode(piece, piece_);
  if (out.data() != piece_.data()) piece_.assign(out);
  pieceTaken_ = 0;
  backlog_ = backlog_ - piece.size() + piece_.size();
  headTaken_ += piece.size();
  if (headTaken_ == queue_.front().size()) {
    queue_.pop_front();
    headTaken_ = 0;
  }
}

void SerialKit::DropOutput() {
  // The bytes that a character the line has begun to take still lacks stay, or the caller's terminal
  // would see a broken sequence run into what comes next.
  std::size_t keep = pieceTaken_;
  while (keep < piece_.size() && ContinuesACharacter(piece_[keep])) ++keep;
  piece_.resize(keep);
  queue_.clear();
  headTaken_ = 0;
  backlog_ = keep - pieceTaken_;
}

LineWatch SerialKit::Watch() const {
  if (!line_) return {};
  return LineWatch{line_->InputFd(), line_->OutputFd(), backlog_ > 0, line_->CarrierCheckInterval()};
}

}  // namespace nd
