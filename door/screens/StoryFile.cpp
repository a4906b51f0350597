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

// Finds the stories line by line: where each begins, its headline and its identity.
class StoryScan {
 public:
  StoryScan(std::vector<Story>& stories, std::string& headlines) : stories_(stories), headlines_(headlines) {}

  void Line(std::string_view line, std::int64_t offset) {
    if (IsStoryBreak(line)) {
      inStory_ = false;
    } else if (!inStory_) {
      inStory_ = true;
      wantFirstText_ = true;
      const std::string_view kept = line.substr(0, StoryFile::kHeadlineKept);
      stories_.push_back(Story{offset, HashOf("\n", HashOf(line)), headlines_.size(), kept.size()});
      headlines_ += kept;
    } else if (wantFirstText_) {
      wantFirstText_ = false;
      stories_.back().id = HashOf(line, stories_.back().id);
    }
  }

  // Lines as TakePlainLines gives them, each ended by CR LF, the first at offset.
  void PlainLines(std::string_view run, std::int64_t offset) {
    for (std::size_t begin = 0; begin < run.size();) {
      const std::size_t end = run.find('\r', begin);
      // Inside a story, past its first line of text, only a break changes anything: a line that
      // cannot be one is passed over unseen.
      const char first = run[begin];
      if (!inStory_ || wantFirstText_ || first == ' ' || first == '\r') {
        Line(run.substr(begin, end - begin), offset + static_cast<std::int64_t>(begin));
      }
      begin = end + 2;
    }
  }

 private:
  std::vector<Story>& stories_;
  std::string& headlines_;
  bool inStory_ = false;
  bool wantFirstText_ = false;
};

StoryFile::StoryFile(std::string_view dosName) : fd_(OpenFileForReading(dosName)), name_(dosName) {
  TextReader reader(DescriptorAt(fd_.Get(), 0, name_), name_);
  StoryScan scan(stories_, headlines_);
  std::string line;  // one text for every line: no allocation per line
  std::string_view run;
  while (!reader.AtEnd()) {
    // Most of a file is lines that stand plain in what was read: looked at where they lie.
    const std::int64_t offset = reader.Offset();
    if (reader.TakePlainLines(static_cast<std::size_t>(-1), run) > 0) {
      scan.PlainLines(run, offset);
      continue;
    }
    reader.ReadLine(line);
    scan.Line(line, offset);
  }
}

std::string_view StoryFile::Headline(std::size_t story) const {
  const Story& entry = stories_.at(story);
  return std::string_view(headlines_).substr(entry.headlineAt, entry.headlineSize);
}

TextReader StoryFile::ReadFrom(std::int64_t offset) {
  return TextReader(DescriptorAt(fd_.Get(), offset, name_), name_);
}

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
