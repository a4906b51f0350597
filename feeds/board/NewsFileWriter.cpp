#include "feeds/board/NewsFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shared/UniqueFd.h"
#include "shared/Settings.h"

namespace nd::feeds {

namespace {

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::string NewsFileText(const std::vector<std::vector<std::string>>& stories) {
  // Sized first: a file of many short lines would otherwise be copied again at every doubling.
  std::size_t size = 0;
  for (const auto& story : stories) {
    size += 2;
    for (const auto& line : story) size += line.size() + 2;
  }
  std::string out;
  out.reserve(size);
  for (const auto& story : stories) {
    if (!out.empty()) out += "\r\n";
    for (const auto& line : story) {
      out += line;
      out += "\r\n";
    }
  }
  return out;
}

std::string NameInFolder(const std::filesystem::path& folder, std::string_view name) {
  const auto found = settings::Find(folder, name);
  return found ? found->filename().string() : std::string(name);
}

bool HoldsAlready(const std::filesystem::path& folder, const std::string& name, std::string_view bytes) {
  UniqueFd fd(open((folder / name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::uint64_t>(st.st_size) != bytes.size()) return false;
  char buffer[64 * 1024];
  std::size_t at = 0;
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return at == bytes.size();
    const auto got = static_cast<std::size_t>(n);
    if (got > bytes.size() - at || bytes.substr(at, got) != std::string_view(buffer, got)) return false;
    at += got;
  }
}

namespace {

// The new file's text goes out in large writes, whatever the size of the pieces it is made of.
class FileOut {
 public:
  explicit FileOut(int fd) : fd_(fd) { buffer_.reserve(kBuffer); }
  void Add(std::string_view piece) {
    if (error_ != 0) return;
    if (buffer_.size() + piece.size() > kBuffer) {
      Flush();
      if (piece.size() >= kBuffer) return Write(piece);
    }
    buffer_.append(piece);
  }
  // 0 once everything is written, else the errno of the write that failed.
  int Finish() {
    Flush();
    return error_;
  }

 private:
  static constexpr std::size_t kBuffer = 64 * 1024;
  void Flush() {
    Write(buffer_);
    buffer_.clear();
  }
  void Write(std::string_view bytes) {
    std::size_t done = 0;
    while (error_ == 0 && done < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
  }
  int fd_;
  int error_ = 0;
  std::string buffer_;
};

}  // namespace

std::string ReplaceFile(const std::filesystem::path& folder, const std::string& name, std::string_view bytes) {
  return ReplaceFileAsWritten(folder, name, [bytes](const TextOut& out) { out(bytes); });
}

std::string ReplaceFileAsWritten(const std::filesystem::path& folder, const std::string& name,
                                 const std::function<void(const TextOut&)>& make) {
  const std::filesystem::path target = folder / name;
  std::string temporary = (folder / ("." + name + ".XXXXXX")).string();
  UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.Get() < 0) return Failed("cannot create a temporary file");
  struct Remover {
    const std::string* path;
    ~Remover() {
      if (path) unlink(path->c_str());
    }
  } remover{&temporary};

  // The new file gets the old one's permission bits, or what the umask leaves of rw-rw-rw-. Only an
  // ordinary file's own: a symbolic link (always rwxrwxrwx) may lead to anything, and set-id or
  // sticky bits are never given to a file of the tool's.
  mode_t mode = 0;
  struct stat old {};
  if (lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode = old.st_mode & 0777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // A run as root leaves its files to the folder's owner and group, as that user's own run would make
  // them: the timer's user can read and replace them later whoever ran in between. A root that may not
  // give files away (a container without CAP_CHOWN) still writes the news, as its own.
  if (geteuid() == 0) {
    struct stat dir {};
    if (stat(folder.c_str(), &dir) == 0) {
      [[maybe_unused]] const int given = fchown(fd.Get(), dir.st_uid, dir.st_gid);
    }
  }
  if (fchmod(fd.Get(), mode) != 0) return Failed("cannot set permissions");

  FileOut out(fd.Get());
  make([&out](std::string_view piece) { out.Add(piece); });
  if (const int error = out.Finish(); error != 0) {
    errno = error;
    return Failed("cannot write");
  }
  if (fsync(fd.Get()) != 0) return Failed("cannot flush");
  if (!fd.Close()) return Failed("cannot close");
  if (rename(temporary.c_str(), target.c_str()) != 0) return Failed("cannot rename");
  remover.path = nullptr;
  // The rename itself reaches the disk with the folder.
  UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) fsync(dir.Get());
  return {};
}

}  // namespace nd::feeds
