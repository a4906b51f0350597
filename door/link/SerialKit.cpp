#include "door/link/SerialKit.h"

#include <limits.h>

#include <algorithm>
#include <array>
#include <utility>

#include "door/base/Failure.h"

namespace nd {

namespace {
// One read of the line: also the most a piece of typed text can hold.
constexpr std::size_t kReceiveSize = 4096;
// The most of the queue changed at once, and the longest run looked through for a byte to change.
constexpr std::size_t kPieceSize = SerialKit::kDefaultOutputChunk;
// A changed piece goes to the line in writes of whole characters no longer than a pipe takes whole
// (PIPE_BUF), so that a host reading the door's output in the pieces it was written sees no character
// cut in two, unless the device itself takes only part of a write.
constexpr std::size_t kWholeWrite = PIPE_BUF;

bool ContinuesACharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The first bytes of a changed piece, at most kWholeWrite and never cut inside a UTF-8 character.
std::string_view WholeCharacters(std::string_view bytes) {
  if (bytes.size() <= kWholeWrite) return bytes;
  std::size_t end = kWholeWrite;
  while (end > 0 && ContinuesACharacter(bytes[end])) --end;
  return bytes.substr(0, end > 0 ? end : kWholeWrite);
}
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
  piece_.clear();
  pieceTaken_ = 0;
  backlog_ = 0;
  if (beforeClose_) {
    const int in = line_->InputFd();
    const int out = line_->OutputFd();
    if (in >= 0) beforeClose_(in);
    if (out >= 0 && out != in) beforeClose_(out);
  }
  line_.reset();
  received_.clear();
  readPos_ = 0;
  keys_ = {};
  charset_.DiscardHeld();
}

void SerialKit::FlushInput() {
  if (!line_) return;
  keys_.Skip(std::string_view(received_).substr(readPos_));
  received_.clear();
  readPos_ = 0;
  // The last read found the line drained and no wait has come since: what could arrive in between is
  // no different from what arrives just after the flush, and asking the device would cost a system
  // call on every page prompt.
  const bool drained = knownEmpty_;
  knownEmpty_ = true;
  if (drained) {
  } else if (filters_.empty()) {
    // What the device throws away is not seen (most often nothing): a key begun before it stays begun.
    line_->DiscardInput();
  } else {
    // Read through the filters and dropped, so that a sequence cut by the discard does not leave them
    // out of step (the rest of a subnegotiation would show as typed text). A caller sending faster
    // than memory copies stops this after a bounded amount.
    constexpr std::size_t kMostDiscarded = 1 << 20;
    std::array<std::uint8_t, kReceiveSize> buffer{};
    std::string dropped;
    for (std::size_t total = 0; total < kMostDiscarded;) {
      const std::size_t got = line_->ReadSome(buffer);
      if (got == 0) break;
      total += got;
      dropped.clear();
      FilterInput(std::string_view(reinterpret_cast<const char*>(buffer.data()), got), dropped);
      keys_.Skip(dropped);
    }
  }
  charset_.DiscardHeld();
}

void SerialKit::FilterInput(std::string_view bytes, std::string& out) {
  // Two texts kept between reads, so that a caller who keeps sending costs no allocation per read.
  for (auto it = filters_.rbegin(); it != filters_.rend() && !bytes.empty(); ++it) {
    std::string& next = bytes.data() == inputScratch_[0].data() ? inputScratch_[1] : inputScratch_[0];
    next.clear();
    (*it)->FromLine(bytes, next);
    bytes = next;
  }
  charset_.Decode(bytes, out);
}

std::size_t SerialKit::Receive() {
  std::array<std::uint8_t, kReceiveSize> buffer{};
  const std::size_t got = line_->ReadSome(buffer);
  outputSinceRead_ = false;
  knownEmpty_ = got < buffer.size();
  readPos_ = 0;
  received_.clear();
  if (got == 0) return 0;
  FilterInput(std::string_view(reinterpret_cast<const char*>(buffer.data()), got), received_);
  return received_.size();
}

int SerialKit::CharReady() {
  if (!line_ || line_->CarrierLost()) return 0;
  if (readPos_ < received_.size()) return 1;
  if (knownEmpty_) return 0;
  return Receive() > 0 && !line_->CarrierLost() ? 1 : 0;
}

bool SerialKit::ReadBeforeWaiting() {
  constexpr unsigned kLongestGap = 64;
  if (!line_ || !outputSinceRead_ || readPos_ < received_.size() || line_->CarrierLost()) return false;
  if (readFirstSkips_ > 0) {
    --readFirstSkips_;
    return false;
  }
  if (Receive() > 0) {
    readFirstGap_ = 0;
    return true;
  }
  readFirstGap_ = std::min(kLongestGap, std::max(1u, 2 * readFirstGap_));
  readFirstSkips_ = readFirstGap_;
  return false;
}

int SerialKit::ReadChar() {
  if (readPos_ >= received_.size()) return 0;
  return static_cast<std::uint8_t>(received_[readPos_++]);
}

KeyPiece SerialKit::NextKey(std::size_t mostText) {
  if (CharReady() == 0) return {};
  return keys_.Next(received_, readPos_, mostText);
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
    queue_.push_back(std::exchange(spare_, {}));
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

std::string_view SerialKit::FilterOutput(std::string_view text) {
  text = charset_.Encode(text, charsetScratch_);
  if (scratch_.size() < filters_.size()) scratch_.resize(filters_.size());
  for (std::size_t i = 0; i < filters_.size(); ++i) text = filters_[i]->ToLine(text, scratch_[i]);
  return text;
}

std::string_view SerialKit::NextRun() {
  const std::string_view head = std::string_view(queue_.front()).substr(headTaken_);
  if (!charset_.Utf8() && filters_.empty()) return head;
  // A run of what the character set leaves alone, or a piece that begins with what it changes; then
  // whatever the transport does to it.
  std::string_view run = head.substr(0, kPieceSize);
  if (const std::size_t same = charset_.Unchanged(run); same > 0) run = run.substr(0, same);
  const std::string_view out = FilterOutput(run);
  if (out.data() == run.data() && out.size() == run.size()) return run;
  // Changed, the piece lies in a scratch text: swapped in when it is all of one, copied otherwise.
  auto whole = [&out](const std::string& scratch) { return out.data() == scratch.data() && out.size() == scratch.size(); };
  std::string* source = whole(charsetScratch_) ? &charsetScratch_ : nullptr;
  for (auto& scratch : scratch_) {
    if (whole(scratch)) source = &scratch;
  }
  if (source) {
    piece_.swap(*source);
  } else {
    piece_.assign(out);
  }
  pieceTaken_ = 0;
  backlog_ = backlog_ - run.size() + piece_.size();
  headTaken_ += run.size();
  if (headTaken_ == queue_.front().size()) PopHead();
  return {};
}

void SerialKit::PopHead() {
  // An entry of the usual size is kept for the next one: a page after page then allocates nothing. A
  // huge news line queued whole is let go.
  if (queue_.front().capacity() <= 2 * outputChunk_ + kPieceSize) {
    spare_ = std::move(queue_.front());
    spare_.clear();
  }
  queue_.pop_front();
  headTaken_ = 0;
}

std::size_t SerialKit::PushOutput() {
  std::size_t taken = 0;
  while (line_) {
    const bool fromPiece = pieceTaken_ < piece_.size();
    std::string_view bytes;
    if (fromPiece) {
      bytes = WholeCharacters(std::string_view(piece_).substr(pieceTaken_));
    } else if (queue_.empty()) {
      break;
    } else if (bytes = NextRun(); bytes.empty()) {
      continue;  // a changed piece waits in piece_
    }
    const std::size_t took = line_->WriteSome(bytes);
    if (took > 0) outputSinceRead_ = true;
    taken += took;
    backlog_ -= took;
    if (fromPiece) {
      pieceTaken_ += took;
    } else {
      headTaken_ += took;
      if (headTaken_ == queue_.front().size()) PopHead();
    }
    if (took < bytes.size()) break;
  }
  return taken;
}

void SerialKit::DropOutput() {
  // A changed piece the line has begun to take is finished: cut, it could end inside a character or
  // between telnet's two 255s, and the caller's terminal would read what comes next wrongly. It is
  // kDefaultOutputChunk bytes of text at most.
  if (pieceTaken_ == 0) piece_.clear();
  queue_.clear();
  headTaken_ = 0;
  backlog_ = piece_.size() - pieceTaken_;
}

LineWatch SerialKit::Watch() const {
  knownEmpty_ = false;
  if (!line_) return {};
  return LineWatch{line_->InputFd(), line_->OutputFd(), backlog_ > 0, true, line_->CarrierCheckInterval(), line_.get()};
}

}  // namespace nd
