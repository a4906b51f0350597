// The caller's end of a line, as fast as it can be: reads everything that arrives on the master
// descriptor it is given and answers every page prompt with a key the moment the prompt is complete.
// A caller written in Python adds tens of microseconds to every page's round trip, more than the door
// spends on a page, so the throughput figures use this one.
//
//   fast_caller FD [--send TEXT] [--until-text TEXT] [--until-bytes N]
//
// With --send the text is written first and the clock starts then; otherwise it starts at the first
// byte received. Reading stops at the first occurrence of the --until-text bytes or once N bytes came.
// Prints the bytes received, the seconds taken and the prompts answered.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kPrompt = "<Any Key> to Continue -- (Q)uit to Main Menu";
constexpr int kQuietLimitMs = 30'000;

struct Options {
  int fd = -1;
  std::string send;
  std::string untilText;
  long long untilBytes = -1;
};

Options Parse(int argc, char** argv) {
  Options options;
  if (argc < 2) {
    std::fprintf(stderr, "usage: fast_caller FD [--send TEXT] [--until-text TEXT] [--until-bytes N]\n");
    std::exit(2);
  }
  options.fd = std::atoi(argv[1]);
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--send") options.send = argv[i + 1];
    if (name == "--until-text") options.untilText = argv[i + 1];
    if (name == "--until-bytes") options.untilBytes = std::atoll(argv[i + 1]);
  }
  return options;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  using Clock = std::chrono::steady_clock;
  Clock::time_point started{};
  bool timing = false;
  if (!options.send.empty()) {
    started = Clock::now();
    timing = true;
    if (!WriteAll(options.fd, options.send)) return 1;
  }

  // The tail of what came before is kept in front of each read, so that a prompt or the stop text
  // split across two reads is still seen once.
  const std::size_t keep = std::max(kPrompt.size(), options.untilText.size());
  std::vector<char> buffer(keep + 65536);
  std::size_t carried = 0;
  long long total = 0;
  long long answered = 0;
  for (;;) {
    pollfd wait{options.fd, POLLIN, 0};
    if (poll(&wait, 1, kQuietLimitMs) <= 0) {
      std::fprintf(stderr, "fast_caller: the line went quiet after %lld bytes\n", total);
      return 1;
    }
    const ssize_t got = read(options.fd, buffer.data() + carried, buffer.size() - carried);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (!timing) {
      started = Clock::now();
      timing = true;
    }
    total += got;
    const std::string_view window(buffer.data(), carried + static_cast<std::size_t>(got));
    // Only prompts that end in the new bytes count: one that lay wholly in the carried tail was
    // answered already.
    for (std::size_t at = window.find(kPrompt); at != std::string_view::npos; at = window.find(kPrompt, at + 1)) {
      if (at + kPrompt.size() > carried) {
        if (!WriteAll(options.fd, " ")) return 1;
        ++answered;
      }
    }
    const bool textSeen = !options.untilText.empty() && window.find(options.untilText) != std::string_view::npos;
    if (textSeen || (options.untilBytes >= 0 && total >= options.untilBytes)) break;
    carried = std::min(keep, window.size());
    std::memmove(buffer.data(), window.data() + window.size() - carried, carried);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf("%lld %.6f %lld\n", total, seconds, answered);
  return 0;
}
