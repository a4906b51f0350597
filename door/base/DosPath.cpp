#include "door/base/DosPath.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "door/base/ErrorNumbers.h"
#include "door/base/Failure.h"
#include "shared/AsciiCase.h"

namespace nd {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

void CheckComponent(std::string_view name) {
  if (name.size() > NAME_MAX) throw DoorFailure{failure::BadFileName};
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || c == '*' || c == '?') throw DoorFailure{failure::BadFileName};
  }
}

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// The entry of the directory that stands for name: itself, or its case-insensitive match.
std::optional<std::string> FindEntry(const std::string& directory, std::string_view name) {
  const std::string exact = Join(directory, name);
  struct stat info {};
  if (lstat(exact.c_str(), &info) == 0) return std::string(name);
  if (errno != ENOENT) FailWithErrno(errno);

  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.empty() ? "." : directory.c_str()));
  if (!dir) FailWithErrno(errno == ENOENT ? ENOTDIR : errno);
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view candidate(entry->d_name);
    if (SameNoCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  }
  return best;
}

}  // namespace

std::string ResolveDosPath(std::string_view dosPath) {
  // No system call takes a longer path; refused at once, a path of many thousands of "./" would
  // cost a directory search per component before the open failed anyway.
  if (dosPath.empty() || dosPath.size() >= PATH_MAX) throw DoorFailure{failure::BadFileName};
  // A drive letter means nothing on this system; guessing a mount point would open the wrong file.
  if (dosPath.size() >= 2 && dosPath[1] == ':') throw DoorFailure{failure::PathNotFound};

  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= dosPath.size(); ++i) {
    if (i == dosPath.size() || dosPath[i] == '/' || dosPath[i] == '\\') {
      if (i > start) components.push_back(dosPath.substr(start, i - start));
      start = i + 1;
    }
  }
  if (components.empty()) throw DoorFailure{failure::BadFileName};
  for (auto component : components) CheckComponent(component);

  const bool absolute = dosPath.front() == '/' || dosPath.front() == '\\';
  std::string resolved = absolute ? "/" : "";
  for (std::size_t i = 0; i < components.size(); ++i) {
    const auto component = components[i];
    const bool last = i + 1 == components.size();
    if (component == "." || component == "..") {
      resolved = Join(resolved, component);
      continue;
    }
    auto entry = FindEntry(resolved, component);
    if (!entry) {
      if (!last) throw DoorFailure{failure::PathNotFound};
      return Join(resolved, component);
    }
    resolved = Join(resolved, *entry);
    if (!last) {
      struct stat info {};
      if (stat(resolved.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) throw DoorFailure{failure::PathNotFound};
    }
  }
  return resolved;
}

}  // namespace nd
