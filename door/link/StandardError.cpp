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
  Settled();
}

void StandardError::SettleWithoutLine() {
  if (where_ != Where::Unknown) return;
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    where_ = Where::Nowhere;
  } else if (isatty(fd_) == 1) {
    // A terminal is where a person looks, the caller's or the sysop's: the plain form, which holds no
    // more than the error trap shows the caller anyway, goes there at the end, even when it is
    // standard input's.
    where_ = Where::AtEnd;
    plainOnly_ = true;
  } else {
    // Only an ordinary file or a device such as /dev/null cannot be the caller's line. A socket or
    // pipe that is standard input or output is a data stream nothing is put in.
    where_ = Where::Now;
    plainOnly_ = !S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
      if (SameFile(fd, fd_)) where_ = Where::Nowhere;
    }
  }
  Settled();
}

void StandardError::Settled() {
  if (where_ == Where::Nowhere) waiting_.clear();
  if (where_ != Where::Now) return;
  for (const auto& complaint : waiting_) Write(complaint);
  waiting_.clear();
}

void StandardError::Complain(std::string_view text, std::string_view plain) {
  Complaint complaint{std::string(text), std::string(plain)};
  if (where_ == Where::Now) {
    Write(complaint);
  } else if (where_ != Where::Nowhere) {
    waiting_.push_back(std::move(complaint));
  }
}

void StandardError::Finish() {
  // Never settled: the door ended before it knew where the caller is, and the caller may be anywhere.
  if (where_ != Where::AtEnd) return;
  for (const auto& complaint : waiting_) Write(complaint);
  waiting_.clear();
}

void StandardError::Write(const Complaint& complaint) const {
  const std::string_view text = plainOnly_ ? complaint.plain : complaint.text;
  // A host that does not read its end of a pipe must not hold the door up: a complaint it has no room
  // for is left out (the error log has it). A pipe with room takes a line this short whole.
  pollfd room{fd_, POLLOUT, 0};
  if (poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) return;
  // One write per complaint, so that a host logging several doors' standard error gets whole lines.
  std::string line = "newsdawn: ";
  line += text;
  line += '\n';
  ssize_t written;
  do {
    written = write(fd_, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
}

}  // namespace nd
