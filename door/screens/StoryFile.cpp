#include "door/screens/StoryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "door/base/ErrorNumbers.h"
#include "door/base/Failure.h"

namespace nd {

namespace {

// A descriptor of its own for a reader, on the same open file (and so the same file, even one renamed
// over meanwhile), placed at offset.
UniqueFd DescriptorAt(int fd, std::int64_t offset, const std::string& name) {
  UniqueFd copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy.Valid()) FailWithErrno(errno, name);
  if (lseek(copy.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) FailWithErrno(errno, name);
  return copy;
}

}  // namespace

StoryFile::StoryFile(std::string_view dosName) : fd_(OpenFileForReading(dosName)), name_(dosName) {
  TextReader reader(DescriptorAt(fd_.Get(), 0, name_), name_);
  std::string line;  // one text for every line: no allocation per line
  bool inStory = false;
  bool wantFirstText = false;
  while (!reader.AtEnd()) {
    const std::int64_t offset = reader.Offset();
    reader.ReadLine(line);
    if (IsStoryBreak(line)) {
      inStory = false;
    } else if (!inStory) {
      inStory = true;
      wantFirstText = true;
      const std::string_view kept = std::string_view(line).substr(0, kHeadlineKept);
      stories_.push_back(Story{offset, HashOf("\n", HashOf(line)), headlines_.size(), kept.size()});
      headlines_ += kept;
    } else if (wantFirstText) {
      wantFirstText = false;
      stories_.back().id = HashOf(line, stories_.back().id);
    }
  }
}

std::string_view StoryFile::Headline(std::size_t story) const {
  const Story& entry = stories_.at(story);
  return std::string_view(headlines_).substr(entry.headlineAt, entry.headlineSize);
}

TextReader StoryFile::ReadFrom(std::int64_t offset) { return TextReader(DescriptorAt(fd_.Get(), offset, name_), name_); }

std::vector<std::uint64_t> StoryIds(std::string_view dosName) {
  std::vector<std::uint64_t> ids;
  try {
    const StoryFile file(dosName);
    ids.reserve(file.Stories().size());
    for (const Story& story : file.Stories()) ids.push_back(story.id);
  } catch (const DoorFailure&) {
  }
  return ids;
}

}  // namespace nd
