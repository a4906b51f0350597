// Standard error, where the door's complaints go besides the error log: a host's log or the sysop's
// terminal. On a standard-I/O host it is often the caller's line itself (the same pseudo-terminal,
// socket or pipe), and then nothing is written there at all: the caller never sees a stray line.
//
// Where standard error stands is known only once the caller's line is (Settle()); complaints made
// before wait for it. A terminal gets them only at the end (Finish()), once the console has given it
// back, so that they are neither drawn over nor lost with the console's screen; anything else (a file,
// a pipe, the journal) gets each at once.
//
// When the door ends before the caller's line was ever opened (SettleWithoutLine()), the caller may be
// behind any socket, pipe or terminal: there only each complaint's plain form is written, the text
// without paths or system details; an ordinary file or a device such as /dev/null gets the whole text.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nd {

class StandardError {
 public:
  // fd: the descriptor standard error is on (another one in tests).
  explicit StandardError(int fd = 2) : fd_(fd) {}

  // Where the caller is: the descriptors of the caller's line, or none at all (the sysop alone).
  // Standard error on the same file as any of them is the caller's. Only the first call counts.
  void Settle(std::span<const int> callerFds);
  // The same when the caller's line was never opened: standard input and output are where a host may
  // have put the caller.
  void SettleWithoutLine();
  // One complaint, without a line end: written now, at the end, or never, as Settle() found. plain: the
  // same without paths or system details, for a standard error that may be the caller's line.
  void Complain(std::string_view text, std::string_view plain);
  void Complain(std::string_view text) { Complain(text, text); }
  // Once the sysop's terminal is given back: writes the complaints that waited for it.
  void Finish();

 private:
  enum class Where { Unknown, Nowhere, Now, AtEnd };
  struct Complaint {
    std::string text, plain;
  };
  void Settled();
  void Write(const Complaint& complaint) const;

  int fd_;
  Where where_ = Where::Unknown;
  bool plainOnly_ = false;
  std::vector<Complaint> waiting_;
};

// Whether two descriptors are open on the same file: the same terminal device (under any name), or
// the same socket, pipe or file.
bool SameFile(int a, int b);

}  // namespace nd
