// A temporary folder for the files a fuzz target hands to the door, made once per run and removed at
// exit. The fuzzer names its corpus and crash files relative to where it started, so the folder is the
// current directory only while a reader that looks there runs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared/UniqueFd.h"

namespace nd::fuzz {

class FuzzFolder {
 public:
  FuzzFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nd-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    path_ = pattern;
  }
  ~FuzzFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FuzzFolder(const FuzzFolder&) = delete;
  FuzzFolder& operator=(const FuzzFolder&) = delete;

  std::string PathOf(std::string_view name) const { return (path_ / name).string(); }

  // Replaces the file's content with bytes, exactly.
  void Write(std::string_view name, std::string_view bytes) const {
    const UniqueFd fd(open(PathOf(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.Valid()) Fail("open");
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd.Get(), bytes.data() + done, bytes.size() - done);
      if (n <= 0) Fail("write");
      done += static_cast<std::size_t>(n);
    }
  }

  // Runs work with the folder as the current directory, then returns to the previous one.
  template <typename Work>
  void InFolder(Work&& work) const {
    const Return back;
    if (chdir(path_.c_str()) != 0) Fail("chdir");
    work();
  }

 private:
  struct Return {
    Return() : previous(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
      if (!previous.Valid()) Fail("open .");
    }
    ~Return() {
      if (fchdir(previous.Get()) != 0) Fail("fchdir");
    }
    UniqueFd previous;
  };

  [[noreturn]] static void Fail(const char* what) {
    std::perror(what);
    std::abort();
  }

  std::filesystem::path path_;
};

}  // namespace nd::fuzz
