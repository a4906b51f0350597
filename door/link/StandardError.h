// Standard error, where the door's complaints go besides the error log: a host's log or the sysop's
// terminal. On a standard-I/O host it is often the caller's line itself (the same pseudo-terminal,
// socket or pipe), and then nothing is written there at all: the caller never sees a stray line.
//
// Where standard error stands is known only once the caller's line is (Settle()); complaints made
// before wait for it. A terminal gets them only at the end (Finish()), once the console has given it
// back, so that they are neither drawn over nor lost with the console's screen; anything else (a file,
// a pipe, the journal) gets each at once.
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
  // One complaint, without a line end: written now, at the end, or never, as Settle() found.
  void Complain(std::string_view text);
  // Once the sysop's terminal is given back: writes the complaints that waited for it. consoleShown:
  // the console was drawn on the door's terminal (standard input and output) up to the end.
  void Finish(bool consoleShown = false);

  // A line the error trap showed on the console, which the caller may see as well. When the console
  // was drawn on a terminal and the complaints do not follow there, Finish() writes it to that
  // terminal again, below the door's last screen: a door started by hand whose failure was only on
  // the screen the console takes away again still says why it ended.
  void Echo(std::string_view text);

 private:
  enum class Where { Unknown, Nowhere, Now, AtEnd };
  void Write(std::string_view text) const { WriteTo(fd_, text); }
  static void WriteTo(int fd, std::string_view text);

  int fd_;
  Where where_ = Where::Unknown;
  std::vector<std::string> waiting_;
  std::vector<std::string> echoes_;
};

// Whether two descriptors are open on the same file: the same terminal device (under any name), or
// the same socket, pipe or file.
bool SameFile(int a, int b);

}  // namespace nd
