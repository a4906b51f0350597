#include "setup/SetupFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "setup/SetupEndings.h"
#include "shared/AsciiCase.h"
#include "shared/UniqueFd.h"

namespace nd::setup {

namespace {

std::vector<std::string> NamesIn(const std::filesystem::path& folder, std::string_view fileName) {
  std::error_code error;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  if (error) throw WriteFailure(fileName, error.value());
  return names;
}

// The permissions a new file gets: those of the file it replaces, else the usual ones less the umask.
mode_t PermissionsFor(const std::filesystem::path& target) {
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void WriteAll(int fd, std::string_view text, std::string_view fileName) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw WriteFailure(fileName, errno);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::string ChooseFileName(const std::vector<std::string>& namesInFolder, std::string_view wanted) {
  std::optional<std::string> chosen;
  for (const std::string& name : namesInFolder) {
    if (name == wanted) return name;
    if (SameNoCase(name, wanted) && (!chosen || name < *chosen)) chosen = name;
  }
  return chosen.value_or(std::string(wanted));
}

void ReplaceSetupFile(const std::filesystem::path& folder, std::string_view name, std::string_view text) {
  const std::string fileName = ChooseFileName(NamesIn(folder, name), name);
  const std::filesystem::path target = folder / fileName;
  std::string temporary = (folder / (fileName + ".XXXXXX")).string();

  UniqueFd file(::mkstemp(temporary.data()));
  if (file.Get() < 0) throw WriteFailure(fileName, errno);
  try {
    if (::fchmod(file.Get(), PermissionsFor(target)) != 0) throw WriteFailure(fileName, errno);
    WriteAll(file.Get(), text, fileName);
    if (::fsync(file.Get()) != 0) throw WriteFailure(fileName, errno);
    if (!file.Close()) throw WriteFailure(fileName, errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) throw WriteFailure(fileName, errno);
  } catch (const WriteFailure&) {
    ::unlink(temporary.c_str());
    throw;
  }

  // Makes the rename itself durable. Some file systems refuse fsync on a folder; the file is in
  // place by now either way, so that refusal is no failure of the write.
  UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Get() >= 0) ::fsync(directory.Get());
}

}  // namespace nd::setup
