// The serial-port kit: one caller line at most, opened once and closed once.
//
// Output is queued here and handed to the line as far as it takes it, never waiting: a caller who
// holds output leaves bytes in the queue, and the session waits for room in the event loop's one poll()
// (see Watch()), serving its events meanwhile. The bytes that change on their way, between the kit and
// the line, change in two places only: FilterOutput() as PushOutput() hands the queue to the line, and
// FilterInput() as Receive() reads it. The caller's character set is nearest the kit, the transport's
// filters (telnet) nearest the line, for every kind of line.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/link/CallerKeys.h"
#include "door/link/CharsetFilter.h"
#include "door/link/Line.h"
#include "door/link/LineFilter.h"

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
  // The same for a line already open (one the host handed over); null leaves the kit inactive.
  void OpenLine(std::unique_ptr<Line> line);
  // The transport's stages between the caller's character set and the line, listed from the kit's side
  // to the line's: output passes them in this order, input the other way round.
  void SetFilters(std::vector<std::unique_ptr<LineFilter>> filters) { filters_ = std::move(filters); }
  // The caller's character set (see CharsetFilter.h): code page 437 until UTF-8 is asked for, which
  // applies to output not yet handed to the line. Input is read as UTF-8 where it is UTF-8 either way.
  void UseUtf8(bool on) { charset_.SetUtf8(on); }
  bool Utf8() const { return charset_.Utf8(); }
  // Releases the line. Queued output goes as far as the line takes it at once; the rest is dropped, and
  // with discardHeld also what the device still holds unsent, so that the close does not wait for it.
  void ClosePort(bool discardHeld = false);
  // Told each of the line's descriptors just before the line closes them, wherever it is closed (the
  // waiter forgets them: see EpollWaiter).
  using BeforeClose = std::function<void(int fd)>;
  void SetBeforeClose(BeforeClose beforeClose) { beforeClose_ = std::move(beforeClose); }
  void FlushInput();
  // 1 when a received character waits; reads the line once when none is buffered, unless the line
  // was found drained since the last wait.
  int CharReady();
  // Before a wait for what the caller types, when nothing else is waited for: reads the line once if
  // output went to it since the last read, so that an answer already there is taken without the wait
  // (a pager reads, then waits; the door otherwise waits, then reads). A line that had nothing the last
  // times is asked less and less often, every 64th time at most: a caller who answers only after the
  // wait has begun costs a read in 64 waits. True when the read gave something.
  bool ReadBeforeWaiting();
  // 1 when a character of what CharReady read waits, without reading the line again.
  int CharBuffered() const { return readPos_ < received_.size() ? 1 : 0; }
  int ReadChar();
  // The next piece of what the caller typed (see CallerKeys.h), with at most mostText characters of
  // text; reads the line as CharReady does. None when nothing waits, or what came held nothing to use.
  KeyPiece NextKey(std::size_t mostText);
  int CarrierLost();
  // Queues the text for the caller. A long text given as a temporary is queued as it stands: copied, a
  // huge news line would be held twice.
  void SendString(std::string_view text);
  void SendMoved(std::string&& text);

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
  // Output on its way to the line: the caller's character set, then the transport's filters. The text
  // itself where nothing changes, else a view of a scratch text.
  std::string_view FilterOutput(std::string_view text);
  // The queue's head as it goes on the line next: a run that no stage changes, to be written from the
  // queue as it stands, or (empty) a piece taken into piece_ changed.
  std::string_view NextRun();
  // Takes the queue's head off, keeping its room in spare_ unless it is huge.
  void PopHead();
  // Input through the transport's filters, then the character set, appended to out as the kit is to
  // see it.
  void FilterInput(std::string_view bytes, std::string& out);
  // Reads the line once into received_; how many characters that gave.
  std::size_t Receive();

  LineOpener opener_;
  BeforeClose beforeClose_;
  std::size_t outputChunk_;
  std::unique_ptr<Line> line_;
  CharsetFilter charset_;
  std::vector<std::unique_ptr<LineFilter>> filters_;
  std::string charsetScratch_;
  std::vector<std::string> scratch_;  // one per filter, kept so that steady output allocates nothing
  std::array<std::string, 2> inputScratch_;
  std::string received_;  // input as the kit is to see it, not yet taken
  CallerKeys keys_;       // what a key still needs from the next read, kept across reads and flushes
  // The last read found the line drained (it gave less than it could) or input was just flushed, and
  // no wait has come since: a read before the next wait would cost a system call and find nothing
  // that the wait's poll() would not report. Watch() is asked for every wait and clears it.
  mutable bool knownEmpty_ = false;
  // Output went to the line since it was last read: an answer to it may be there (ReadBeforeWaiting).
  bool outputSinceRead_ = false;
  // ReadBeforeWaiting's back-off: waits still to pass without a read first, and the next such gap.
  unsigned readFirstSkips_ = 0;
  unsigned readFirstGap_ = 0;
  std::size_t readPos_ = 0;
  std::deque<std::string> queue_;  // output not yet taken by the line (or changed), oldest first
  std::string spare_;              // a taken entry's room, for the next one
  std::size_t headTaken_ = 0;      // bytes of queue_.front() the line has taken (or were changed)
  // What the stages change is handed over a piece at a time, changed: a huge news line is never held
  // again (up to three times over in UTF-8), and each piece is whole characters.
  std::string piece_;
  std::size_t pieceTaken_ = 0;  // bytes of piece_ the line has taken
  std::size_t backlog_ = 0;     // queued bytes not yet changed, and changed bytes not yet taken
};

}  // namespace nd
