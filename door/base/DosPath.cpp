#include "door/base/DosPath.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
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

[[noreturn]] void Fail(int number, std::string_view path, std::string_view why) {
  std::string detail(path);
  detail += ": ";
  detail += why;
  throw DoorFailure{number, std::move(detail)};
}

void CheckComponent(std::string_view dosPath, std::string_view name) {
  if (name.size() > NAME_MAX) Fail(failure::BadFileName, dosPath, std::strerror(ENAMETOOLONG));
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || c == '*' || c == '?') {
      Fail(failure::BadFileName, dosPath, "a name holds a control character, * or ?");
    }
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
  if (errno != ENOENT) FailWithErrno(errno, exact);

  const std::string folder = directory.empty() ? "." : directory;
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) FailWithErrno(errno == ENOENT ? ENOTDIR : errno, folder);
  std::optional<std::string> best;
  while (const dirent* entry = readdir(dir.get())) {
    std::string_view candidate(entry->d_name);
    if (SameNoCase(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  }
  return best;
}

// The path as far as it was found, in the real entries' spelling, and the rest as it was asked for: what
// the sysop compares with the folders that are really there.
std::string AsFar(std::string resolved, const std::vector<std::string_view>& components, std::size_t from) {
  for (std::size_t i = from; i < components.size(); ++i) resolved = Join(resolved, components[i]);
  return resolved;
}

}  // namespace

std::string ResolveDosPath(std::string_view dosPath) {
  // No system call takes a longer path; refused at once, a path of many thousands of "./" would
  // cost a directory search per component before the open failed anyway.
  if (dosPath.empty()) Fail(failure::BadFileName, "\"\"", "no file name");
  if (dosPath.size() >= PATH_MAX) Fail(failure::BadFileName, dosPath.substr(0, 64), std::strerror(ENAMETOOLONG));
  // A drive letter means nothing on this system; guessing a mount point would open the wrong file.
  if (dosPath.size() >= 2 && dosPath[1] == ':') Fail(failure::PathNotFound, dosPath, "a drive letter names nothing here");

  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= dosPath.size(); ++i) {
    if (i == dosPath.size() || dosPath[i] == '/' || dosPath[i] == '\\') {
      if (i > start) components.push_back(dosPath.substr(start, i - start));
      start = i + 1;
    }
  }
  if (components.empty()) Fail(failure::BadFileName, dosPath, "no file name");
  for (auto component : components) CheckComponent(dosPath, component);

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
      if (!last) Fail(failure::PathNotFound, AsFar(resolved, components, i), std::strerror(ENOENT));
      return Join(resolved, component);
    }
    resolved = Join(resolved, *entry);
    if (!last) {
      struct stat info {};
      if (stat(resolved.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        Fail(failure::PathNotFound, AsFar(resolved, components, i + 1), std::strerror(ENOTDIR));
      }
    }
  }
  return resolved;
}

}  // namespace nd
