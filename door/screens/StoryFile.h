// A category's news file as stories: what a blank line (empty, or blanks only) separates, each headed
// by its first line. One pass over the file finds them; a story's lines are read again from where it
// begins, never from the file's start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/base/TextFile.h"
#include "shared/UniqueFd.h"

namespace nd {

// The 64-bit FNV-1a hash, continued from a previous value: small, fast, and the same on every host,
// so that what it names in a file means the same after an upgrade.
inline constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ULL;
inline std::uint64_t HashOf(std::string_view bytes, std::uint64_t hash = kHashStart) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Whether a line separates two stories: empty, or blanks (0x20) only; a tab is text.
inline bool IsStoryBreak(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

struct Story {
  std::int64_t offset = 0;  // where its headline begins in the file
  // Its identity: the hash of the headline and the first line of text below it, so that a file
  // written anew keeps what a caller has seen of it.
  std::uint64_t id = 0;
  std::size_t headlineAt = 0;  // where its headline, cut short, starts in the file's headline text
  std::size_t headlineSize = 0;
};

class StoryFile {
 public:
  // The widest headline kept for the list; a longer one is cut there.
  static constexpr std::size_t kHeadlineKept = 200;

  // Opens the file by its DOS-style name and finds its stories. Throws DoorFailure as OpenTextFile.
  explicit StoryFile(std::string_view dosName);

  const std::vector<Story>& Stories() const { return stories_; }
  std::string_view Headline(std::size_t story) const;
  // A reader of the file from offset on (a story's or a page's start). Only the newest reader may be
  // read: they share the descriptor's position.
  TextReader ReadFrom(std::int64_t offset);

 private:
  UniqueFd fd_;
  std::string name_;
  std::vector<Story> stories_;
  std::string headlines_;
};

// The stories' identities of a file, or none when it cannot be opened: for marks that need no more.
std::vector<std::uint64_t> StoryIds(std::string_view dosName);

}  // namespace nd
