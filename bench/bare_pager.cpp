// The page protocol and nothing else: twenty-one lines and the prompt in one write, then a wait for
// one key, to the end of the file, then the menu's prompt. What it reaches on a line is the most any
// pager can reach there with the same caller; the door's throughput is read against it.
//
//   bare_pager FILE TTY
//   bare_pager FILE fd:N      (a connected socket it inherited as descriptor N, as a BBS hands it over)
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kPrompt = "\r\n<Any Key> to Continue -- (Q)uit to Main Menu";
constexpr std::string_view kMenuPrompt = "\r\nYour Choice => ";
constexpr int kPageLines = 21;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool WaitForKey(int fd) {
  char key = 0;
  ssize_t got;
  do {
    got = read(fd, &key, 1);
  } while (got < 0 && errno == EINTR);
  return got == 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_pager FILE TTY|fd:N\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string_view target = argv[2];
  const bool inherited = target.starts_with("fd:");
  const Fd line(inherited ? std::atoi(argv[2] + 3) : open(argv[2], O_RDWR | O_NOCTTY));
  if (!file || line.Get() < 0) return 1;
  if (!inherited) {
    termios mode{};
    tcgetattr(line.Get(), &mode);
    cfmakeraw(&mode);
    tcsetattr(line.Get(), TCSANOW, &mode);
  }

  std::string page;
  std::string text;
  int lines = 0;
  // Lines keep their own CR LF: getline stops at the LF and leaves the CR in the text.
  while (std::getline(file, text)) {
    page += text;
    page += '\n';
    if (++lines == kPageLines) {
      page += kPrompt;
      if (!WriteAll(line.Get(), page) || !WaitForKey(line.Get())) return 1;
      // The key's line end goes out with the next page: one write per page, as the door makes it (a
      // write of its own would also wait out the caller's delayed acknowledgement on a TCP socket).
      page = "\r\n";
      lines = 0;
    }
  }
  page += kPrompt;
  if (!WriteAll(line.Get(), page) || !WaitForKey(line.Get())) return 1;
  return WriteAll(line.Get(), kMenuPrompt) ? 0 : 1;
}
