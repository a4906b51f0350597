// A plain main() for a fuzz target's entry point, so that an ordinary build (any compiler, no
// libFuzzer) runs each target as a ctest entry: every kept input once (the seeds of corpus/<target> and
// the inputs of regressions/<target>), then, for the seconds asked, inputs made from them by random
// changes. The changes are drawn from a seed printed at the start; a rule the target finds broken
// aborts the run, and the input that broke it is left in fuzz-failure-<target> in the current
// directory first.
//
//   fuzz_kept_<target> [--seconds=N] [--seed=N] FOLDER-OR-FILE...
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The input being run and where it goes when the run aborts; set up before any input runs.
std::vector<std::uint8_t> current;
std::string failurePath;

extern "C" void KeepFailingInput(int) {
  // Only async-signal-safe calls: the input was copied into `current` before the run.
  const int fd = open(failurePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    std::size_t done = 0;
    while (done < current.size()) {
      const ssize_t n = write(fd, current.data() + done, current.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  }
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

void Run(const std::vector<std::uint8_t>& input) {
  current = input;
  LLVMFuzzerTestOneInput(current.data(), current.size());
}

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One random change of the kinds a fuzzer makes: a byte replaced, inserted or removed, a run copied
// from elsewhere (in this input or another), a cut.
std::vector<std::uint8_t> Changed(std::vector<std::uint8_t> input, const std::vector<std::uint8_t>& other,
                                  std::mt19937_64& rng) {
  const auto pick = [&rng](std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(rng() % bound); };
  const auto byte = [&rng] { return static_cast<std::uint8_t>(rng()); };
  switch (rng() % 6) {
    case 0:
      if (!input.empty()) input[pick(input.size())] = byte();
      break;
    case 1:
      input.insert(input.begin() + static_cast<std::ptrdiff_t>(pick(input.size() + 1)), byte());
      break;
    case 2:
      if (!input.empty()) input.erase(input.begin() + static_cast<std::ptrdiff_t>(pick(input.size())));
      break;
    case 3: {  // an interesting byte: line ends, NUL, Ctrl-Z, Backspace, a digit, a sign, a blank
      static constexpr std::uint8_t kBytes[] = {'\r', '\n', 0, 0x1a, 8, '0', '5', '-', '.', ' ', 'E', '&'};
      if (!input.empty()) input[pick(input.size())] = kBytes[pick(sizeof kBytes)];
      break;
    }
    case 4: {
      if (other.empty()) break;
      const std::size_t from = pick(other.size());
      const std::size_t length = std::min<std::size_t>(pick(64) + 1, other.size() - from);
      input.insert(input.begin() + static_cast<std::ptrdiff_t>(pick(input.size() + 1)),
                   other.begin() + static_cast<std::ptrdiff_t>(from),
                   other.begin() + static_cast<std::ptrdiff_t>(from + length));
      break;
    }
    default:
      input.resize(pick(input.size() + 1));
      break;
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0;
  std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--seconds=")) {
      seconds = std::atof(argv[i] + 10);
    } else if (arg.starts_with("--seed=")) {
      seed = std::strtoull(argv[i] + 7, nullptr, 10);
    } else if (fs::is_directory(arg)) {
      std::vector<fs::path> inFolder;
      for (const auto& entry : fs::directory_iterator(arg)) {
        if (entry.is_regular_file()) inFolder.push_back(entry.path());
      }
      std::sort(inFolder.begin(), inFolder.end());
      files.insert(files.end(), inFolder.begin(), inFolder.end());
    } else if (fs::is_regular_file(arg)) {
      files.emplace_back(arg);
    }  // a folder that does not exist holds no kept inputs
  }
  const std::string target = fs::path(argv[0]).filename().string();
  failurePath = "fuzz-failure-" + target;
  std::signal(SIGABRT, KeepFailingInput);

  std::vector<std::vector<std::uint8_t>> kept;
  for (const fs::path& file : files) {
    kept.push_back(ReadAll(file));
    Run(kept.back());
  }
  std::printf("%s: %zu kept inputs passed\n", target.c_str(), kept.size());
  if (seconds <= 0) return 0;
  if (kept.empty()) kept.emplace_back();

  std::printf("%s: changed inputs for %.1f s from seed %llu (--seed=%llu repeats them)\n", target.c_str(), seconds,
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  std::mt19937_64 rng(seed);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::size_t runs = 0;
  while (std::chrono::steady_clock::now() < until) {
    std::vector<std::uint8_t> input = kept[rng() % kept.size()];
    const int changes = static_cast<int>(rng() % 8) + 1;
    for (int c = 0; c < changes; ++c) input = Changed(std::move(input), kept[rng() % kept.size()], rng);
    Run(input);
    ++runs;
  }
  std::printf("%s: %zu changed inputs passed\n", target.c_str(), runs);
  return 0;
}
