// A news file of any bytes read as stories, checked against the text-line rule's lines: the stories
// are the runs of lines between breaks (empty or all-blank lines), each headed by its first line and
// known by its headline and first line of text; and a reader started at a story's offset gives its
// headline again, so that every page the viewer finds later begins where it should.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "TextLineRule.h"
#include "door/base/Failure.h"
#include "door/screens/StoryFile.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "story file: %s\n", what);
  std::abort();
}

struct Expected {
  std::string headline;
  std::uint64_t id;
};

std::vector<Expected> ExpectedStories(std::string_view bytes) {
  std::vector<Expected> stories;
  bool inStory = false;
  bool wantText = false;
  for (const std::string& line : nd::fuzz::ExpectedLines(bytes)) {
    if (nd::IsStoryBreak(line)) {
      inStory = false;
    } else if (!inStory) {
      inStory = wantText = true;
      stories.push_back({line, nd::HashOf("\n", nd::HashOf(line))});
    } else if (wantText) {
      wantText = false;
      stories.back().id = nd::HashOf(line, stories.back().id);
    }
  }
  return stories;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const nd::fuzz::FuzzFolder folder;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  folder.Write("news.nws", bytes);
  const std::vector<Expected> expected = ExpectedStories(bytes);
  folder.InFolder([&] {
    try {
      nd::StoryFile file("news.nws");
      if (file.Stories().size() != expected.size()) Fault("not the rule's number of stories");
      for (std::size_t n = 0; n < expected.size(); ++n) {
        if (file.Stories()[n].id != expected[n].id) Fault("a story's identity differs from the rule");
        if (file.Headline(n) != std::string_view(expected[n].headline).substr(0, nd::StoryFile::kHeadlineKept)) {
          Fault("a headline differs from the rule");
        }
        if (file.ReadFrom(file.Stories()[n].offset).ReadLine() != expected[n].headline) {
          Fault("a story's offset is not where its headline begins");
        }
      }
    } catch (const nd::DoorFailure&) {
      Fault("a failure reading an ordinary file");
    }
  });
  return 0;
}
