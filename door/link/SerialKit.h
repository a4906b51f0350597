// The serial-port kit: one caller line at most, opened once and closed once.
//
// Output is queued here and handed to the line as far as it takes it, never waiting: a caller who
// holds output leaves bytes in the queue, and the session waits for room in the event loop's one poll()
// (see Watch()), serving its events meanwhile. Every output byte reaches the line through Enqueue() and
// PushOutput(), every input byte comes from it through Receive(): a filter that changes bytes on their
// way (telnet, the caller's character set) goes there, once, for every kind of line.
#pragma once

#include <cstdint>
#include <deque>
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
  // Output is handed to the line once outputChunk bytes have gathered, or at the next wait, whichever
  // comes first: a news page then costs a few writes instead of one per colour sequence and line end.
  // A chunk of 0 hands every string over at once.
  static constexpr std::size_t kDefaultOutputChunk = 16 * 1024;
  explicit SerialKit(LineOpener opener, std::size_t outputChunk = kDefaultOutputChunk)
      : opener_(std::move(opener)), outputChunk_(outputChunk) {}
  ~SerialKit();
  SerialKit(const SerialKit&) = delete;
  SerialKit& operator=(const SerialKit&) = delete;

  // Port 0 leaves the kit inactive. The speed is always 0 here: the line keeps what the BBS set.
  void OpenPort(int port, int irq, int dataBits, int parity, std::int32_t speed, int handshake);
  // Releases the line. Queued output goes as far as the line takes it at once; the rest is dropped, and
  // with discardHeld also what the device still holds unsent, so that the close does not wait for it.
  void ClosePort(bool discardHeld = false);
  void FlushInput();
  // 1 when a received character waits; reads the line once when none is buffered.
  int CharReady();
  // 1 when a character of the chunk CharReady began waits, without reading the line again: 0 at the
  // chunk's end, even when a later chunk is buffered behind it (see chunkEnd_).
  int CharBuffered() const { return readPos_ < received_.size() && readPos_ != chunkEnd_ ? 1 : 0; }
  int ReadChar();
  int CarrierLost();
  // Queues the text for the caller. A long text given as a temporary is queued as it stands: copied, a
  // huge news line would be held twice.
  void SendString(std::string_view text);
  void SendMoved(std::string&& text);

  // The caller's character set on the line (see CharsetFilter.h): code page 437 until UTF-8 is asked
  // for, which applies to output not yet handed to the line. Input is read as UTF-8 where it is UTF-8
  // either way.
  void UseUtf8(bool on) { charset_.SetUtf8(on); }
  bool Utf8() const { return charset_.Utf8(); }

  // Hands queued output to the line as far as it takes it now; how many bytes it took.
  std::size_t PushOutput();
  // Bytes queued and not yet taken by the line.
  std::size_t OutputBacklog() const { return backlog_; }
  // Gives up on the queued output (a hold that lasted too long) but the rest of a character the line has
  // begun to take; later output is queued as usual.
  void DropOutput();
  // What a wait must watch for the line: its descriptors, and POLLOUT while output is queued.
  LineWatch Watch() const;

 private:
  void Enqueue(std::string_view text);
  void Enqueue(std::string&& text);
  void PushIfGathered();
  // Takes the next piece of the queue's head into piece_, as it goes on the line.
  void TranslateNextPiece();
  // Reads the line once into received_, as code page 437; how many characters that gave.
  std::size_t Receive();

  LineOpener opener_;
  std::size_t outputChunk_;
  std::unique_ptr<Line> line_;
  CharsetFilter charset_;
  std::string received_;  // input read as code page 437, not yet taken
  std::size_t readPos_ = 0;
  // Where one chunk of received_ ends and a later one begins, so that bytes held back for a character
  // that never completed stay the chunk they arrived as.
  static constexpr std::size_t kNoChunkEnd = static_cast<std::size_t>(-1);
  std::size_t chunkEnd_ = kNoChunkEnd;
  std::deque<std::string> queue_;  // output not yet taken by the line (or translated), oldest first
  std::size_t headTaken_ = 0;      // bytes of queue_.front() the line has taken (or were translated)
  // With a translation on, what needs translating is handed over a piece at a time, translated: a huge
  // news line is never held again, up to three times over, and each piece is whole characters.
  std::string piece_;
  std::size_t pieceTaken_ = 0;  // bytes of piece_ the line has taken
  std::size_t backlog_ = 0;     // queued bytes not yet translated, and translated bytes not yet taken
};

}  // namespace nd
