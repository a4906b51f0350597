#include "door/link/StandardError.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace nd {

bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  if (a < 0 || b < 0 || fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  // A terminal opened again under its own name, or through /dev/stdin, is the same device.
  if (S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode)) return first.st_rdev == second.st_rdev;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void StandardError::Settle(std::span<const int> callerFds) {
  if (where_ != Where::Unknown) return;
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    where_ = Where::Nowhere;
  } else {
    where_ = isatty(fd_) == 1 ? Where::AtEnd : Where::Now;
    for (int fd : callerFds) {
      if (SameFile(fd, fd_)) where_ = Where::Nowhere;
    }
  }
  if (where_ == Where::Nowhere) waiting_.clear();
  if (where_ != Where::Now) return;
  for (const auto& text : waiting_) Write(text);
  waiting_.clear();
}

void StandardError::Complain(std::string_view text) {
  if (where_ == Where::Now) {
    Write(text);
  } else if (where_ != Where::Nowhere) {
    waiting_.emplace_back(text);
  }
}

void StandardError::Echo(std::string_view text) { echoes_.emplace_back(text); }

void StandardError::Finish(bool consoleShown) {
  if (consoleShown && where_ != Where::AtEnd) {
    for (const auto& text : echoes_) WriteTo(STDOUT_FILENO, text);
  }
  echoes_.clear();
  // Never settled: the door ended before it knew where the caller is, and the caller may be anywhere.
  if (where_ != Where::AtEnd) return;
  for (const auto& text : waiting_) Write(text);
  waiting_.clear();
}

void StandardError::WriteTo(int fd, std::string_view text) {
  // A host that does not read its end of a pipe must not hold the door up: a complaint it has no room
  // for is left out (the error log has it). A pipe with room takes a line this short whole.
  pollfd room{fd, POLLOUT, 0};
  if (poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) return;
  // One write per complaint, so that a host logging several doors' standard error gets whole lines.
  std::string line = "newsdawn: ";
  line += text;
  line += '\n';
  ssize_t written;
  do {
    written = write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
}

}  // namespace nd
