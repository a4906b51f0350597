// What one caller has opened in the story viewer, kept between calls in a folder of its own (callers/
// in the door's folder): a small file per caller, named by a hash of the caller's name and holding the
// opened stories' identities only, so the folder tells nothing of who called or what was read.
//
// The file is replaced whole (written beside, then renamed over), under a lock in the same folder: the
// same caller on two nodes at once has both nodes' stories kept, each write merging what the file holds
// by then. A file that is missing is a caller with nothing seen; one that is damaged or cannot be read
// or written is the same plus a line in the error log, never a failed call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace nd {

inline constexpr std::string_view kCallersFolder = "callers";

class SeenStories {
 public:
  // How a trouble with the file reaches the error log: a failure number and what happened.
  using Complaint = std::function<void(int number, const std::string& detail)>;

  // The newest stories kept per caller; older ones fall out of the file.
  static constexpr std::size_t kKept = 4096;

  // Nothing kept between calls: what is opened counts for this call only.
  SeenStories() = default;
  // The caller's file in folder, read now. An empty name (no caller known) keeps nothing.
  SeenStories(std::filesystem::path folder, std::string_view callerName, Complaint complain);

  bool Seen(std::uint64_t story) const { return seen_.contains(story); }
  // Marks the story seen and, when kept, writes the caller's file.
  void Add(std::uint64_t story);

  // The file's name in the folder for a caller's name, letter case and the blanks around it aside:
  // 16 hexadecimal digits, the name's 64-bit FNV-1a hash; empty for an empty name.
  static std::string FileNameFor(std::string_view callerName);

 private:
  struct WriteFailure {
    std::string subject;  // the path it happened to
    int error;            // errno
  };
  void Take(std::uint64_t story);
  // Writes the file, merged under the lock with what it holds by then; what failed, if anything did.
  std::optional<WriteFailure> WriteMerged();
  void Write();

  std::filesystem::path folder_;
  std::string fileName_;  // empty: nothing kept
  Complaint complain_;
  bool writeFailed_ = false;          // one complaint a call, however many writes fail
  std::vector<std::uint64_t> order_;  // oldest first
  std::unordered_set<std::uint64_t> seen_;
};

}  // namespace nd
