/*
 * Turns a door folder's settings file into a File value: Read locates it through Find, loads the
 * text and hands it to Parse, which makes an entry or a problem of each line that holds more than
 * blanks and comments. A file that cannot be opened or read comes back as a problem too, so
 * callers have to look at the problems as well as the entries. Sections and keys are lower-cased
 * while parsing, and SameNoCase does the later matching of section names, file names and switch
 * words.
 */
#include "shared/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "shared/AsciiCase.h"
#include "shared/UniqueFd.h"

namespace nd::settings {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Parse splits at LF alone, so the CR of a CR LF line end is still there and goes here with the
// blanks.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A comment starts with "#" or ";" at the start of the line or after a blank, so that a value such
// as a feed address with a "#fragment" stays whole.
std::string_view WithoutComment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if ((line[i] == '#' || line[i] == ';') && (i == 0 || IsBlank(line[i - 1]))) {
      return line.substr(0, i);
    }
  }
  return line;
}

}  // namespace

std::vector<Entry> File::Section(std::string_view name) const {
  std::vector<Entry> out;
  for (const auto& e : entries) {
    if (SameNoCase(e.section, name)) out.push_back(e);
  }
  return out;
}

File Parse(std::string_view text) {
  File file;
  // Left in place, the mark would stand before a first-line "[" and the header would not be seen
  // as one.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string section;
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // A last line without LF has to use up all the text: npos + 1 wraps to 0, which would remove
    // nothing and loop for ever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    const std::string_view line = Trimmed(WithoutComment(raw));
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) {
        file.problems.push_back({number, "a section header must be [name]", section, true});
        continue;
      }
      section = LowerCased(Trimmed(line.substr(1, line.size() - 2)));
      continue;
    }
    const auto equals = line.find('=');
    // Only the first "=" divides, so "feed = a?b=c" keeps the value "a?b=c". A line without "="
    // and one with nothing before it are the same problem.
    const std::string_view key = equals == std::string_view::npos ? "" : Trimmed(line.substr(0, equals));
    if (key.empty()) {
      file.problems.push_back({number, "expected key = value", section, false});
      continue;
    }
    file.entries.push_back({section, LowerCased(key), std::string(Trimmed(line.substr(equals + 1))), number});
  }
  return file;
}

std::optional<std::filesystem::path> Find(const std::filesystem::path& folder, std::string_view name) {
  std::error_code ec;
  // The exact name wins over every other spelling: looked up first, it spares reading the folder.
  if (std::filesystem::path exact = folder / name; std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) {
    return exact;
  }
  std::optional<std::filesystem::path> best;
  std::string bestName;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string found = entry.path().filename().string();
    if (!SameNoCase(found, name)) continue;
    if (found == name) return entry.path();
    // Folder order is not fixed, so the smallest name is kept: "NEWSDAWN.INI" beats "NewsDawn.ini"
    // because "E" sorts before "e".
    if (!best || found < bestName) {
      best = entry.path();
      bestName = found;
    }
  }
  return best;
}

File Read(const std::filesystem::path& folder) {
  File file;
  file.path = Find(folder);
  if (!file.path) return file;
  auto problem = [&file](std::string message) {
    file.problems.push_back({0, file.path->string() + ": " + std::move(message), "", false});
    return file;
  };
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the file type is checked
  // just after.
  const UniqueFd owned(open(file.path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!owned.Valid()) return problem(std::strerror(errno));
  const int fd = owned.Get();
  struct stat st {};
  if (fstat(fd, &st) != 0) return problem(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return problem("not a regular file");
  if (static_cast<std::size_t>(st.st_size) > kMaxFileSize) return problem("larger than 1 MB");
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return problem(std::strerror(errno));
    // The file shrank after fstat: the text is cut to what was read.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  File parsed = Parse(text);
  // Parse starts a File of its own and knows no path, so the path is carried over.
  parsed.path = file.path;
  return parsed;
}

std::optional<bool> ParseSwitch(std::string_view value) {
  for (std::string_view on : {"on", "yes", "true", "1"}) {
    if (SameNoCase(value, on)) return true;
  }
  for (std::string_view off : {"off", "no", "false", "0"}) {
    if (SameNoCase(value, off)) return false;
  }
  return std::nullopt;
}

}  // namespace nd::settings
