// The settings file newsdawn.ini in a door's folder, shared by the door and its tools.
//
// Plain INI: "[section]" headers, "key = value" lines, "#" and ";" starting a comment at the start of
// a line or after a blank, blank lines ignored, CR LF or LF line ends, an optional UTF-8 byte-order
// mark. Sections and keys match without regard to letter case; values keep their case. Each program
// reads its own sections and leaves the others alone; every entry keeps its line number so that a
// tool can say where a bad value stands.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nd::settings {

inline constexpr std::string_view kFileName = "newsdawn.ini";
// A settings file is a few lines written by the sysop; anything larger is refused unread.
inline constexpr std::size_t kMaxFileSize = 1024 * 1024;

struct Entry {
  std::string section;  // lower-cased; "" before the first header
  std::string key;      // lower-cased
  std::string value;    // trimmed, as written otherwise
  int line = 0;
};

struct Problem {
  int line = 0;  // 0 for the file as a whole
  std::string message;
  std::string section;  // lower-cased; the section the line stands in ("" before the first header)
  bool header = false;  // a broken section header: it may have been meant for any program's section
};

struct File {
  std::optional<std::filesystem::path> path;  // the file read; empty when the folder has none
  std::vector<Entry> entries;                 // in file order, repeated keys kept
  std::vector<Problem> problems;              // lines that are neither header, entry nor comment

  // The entries of one section (name matched without regard to case), in file order.
  std::vector<Entry> Section(std::string_view name) const;
};

// Parses the text of a settings file.
File Parse(std::string_view text);

// The folder's newsdawn.ini (or another file of the door's folder), matched without regard to letter
// case (the exact spelling first, else the first match in byte order); nothing when there is none.
std::optional<std::filesystem::path> Find(const std::filesystem::path& folder, std::string_view name = kFileName);

// Finds and parses the folder's settings file. No file gives an empty result; a file that cannot be
// read, or is not a regular file or too large, gives one problem at line 0.
File Read(const std::filesystem::path& folder);

// "on"/"off" and their usual spellings (yes/no, true/false, 1/0), any case; nothing for other text.
std::optional<bool> ParseSwitch(std::string_view value);

}  // namespace nd::settings
