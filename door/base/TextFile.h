// Text files as the door reads them, one line at a time by the same rule for every file, whether a DOS
// or a Linux editor wrote it: CR ends a line and an LF right after it goes with it; an LF ends a line
// too and a CR right after it goes with it; NUL bytes are dropped; Ctrl-Z ends the file; the file's end
// ends the last line. Lines have no length limit and cost time in proportion to their length.
#pragma once

#include <cstddef>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/UniqueFd.h"

namespace nd {

class TextReader {
 public:
  // name: the file's path, for what a failure tells the sysop.
  explicit TextReader(UniqueFd fd, std::string name = {});

  // True when no byte is left before the physical end or a Ctrl-Z.
  bool AtEnd();
  // The next line; throws DoorFailure 62 when the file has already ended; a read error maps through
  // ErrorNumbers (57 for an I/O error).
  std::string ReadLine();
  // The same into a text kept by the caller, so that a file read line after line allocates nothing
  // once the text has grown to its longest line.
  void ReadLine(std::string& line);
  // Up to `most` of the next lines at once, as they stand in what was read: lines ended by CR LF with
  // no LF, NUL or Ctrl-Z in them, which ReadLine would give as their bytes before the CR. Taken as one
  // run of the file's bytes, their CR LFs included, valid until the next read; how many lines it holds
  // (0 when the next line is not one of them, or not wholly read yet).
  std::size_t TakePlainLines(std::size_t most, std::string_view& run);
  // The file's path as it was opened, for what a failure tells the sysop.
  const std::string& Name() const { return name_; }
  // Where in the file the next line begins, as a byte offset: a reader of the same file started there
  // goes on from this line. -1 when the descriptor cannot tell (not a seekable file).
  std::int64_t Offset() const;

 private:
  bool Fill();  // false at the physical end
  // The first CR, LF, NUL or Ctrl-Z from pos_ on in the buffer, or its end: a few memchr scans per
  // line instead of four comparisons per byte.
  const char* NextSpecial();
  // Makes rareAt_ the first NUL or Ctrl-Z from pos_ on.
  void FindRare();
  // Bytes of the file past the buffer up to the next CR, LF or Ctrl-Z (or the end): the rest of a long
  // line, found before it is copied so that its text is allocated once instead of by doubling.
  std::size_t BytesToNextLineEnd() const;

  UniqueFd fd_;
  std::string name_;
  int linesRead_ = 0;
  // Never zero-filled: only what a read put there is looked at. As large as the file and one byte more
  // (so that its end is seen at the next read), at most 64 KB: a drop file is read at start-up in one
  // small read and holds no memory it does not use.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  // Where the first NUL or Ctrl-Z at or after the last search lies in the buffer (end_ if none).
  std::size_t rareAt_ = 0;
  bool rareKnown_ = false;
  bool sawCtrlZ_ = false;
  bool physicalEnd_ = false;
  // The descriptor's position after the last read, once Offset has asked it (-1 before): then kept
  // up by each read, not asked of the system a line at a time.
  mutable std::int64_t readEnd_ = -1;
};

// Opens a file for reading by its DOS-style name (see DosPath.h); never creates one. A missing file is
// 53, a directory or anything else that is not an ordinary file 75; other failures map through
// ErrorNumbers.
UniqueFd OpenFileForReading(std::string_view dosName);

// The same, as a text file read line by line.
TextReader OpenTextFile(std::string_view dosName);

// The file as OpenTextFile opens it when IsOrdinaryFile would say it exists, else nothing: its name
// resolved once for both.
std::optional<TextReader> OpenTextFileIfPresent(std::string_view dosName);

// Whether an ordinary file of that name exists: a regular file, reached through a symbolic link too.
// Directories, devices, sockets and fifos count as absent, as does a name that cannot be resolved.
bool IsOrdinaryFile(std::string_view dosName);

}  // namespace nd
