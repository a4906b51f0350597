// The run's last part for each category: its stories, newest first, made from the feeds read, and
// its news file written when they are ready.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "feeds/FeedRound.h"
#include "feeds/FeedSettings.h"
#include "feeds/FeedsRun.h"
#include "feeds/RunReport.h"
#include "feeds/article/FullText.h"
#include "feeds/board/StoryText.h"

namespace nd::feeds::feedrun {

// A category's stories, newest first.
struct CategoryStories {
  std::size_t category;
  std::vector<Story> stories;
  std::vector<std::string> origins;  // per story: the origin its page may be on at a non-public address
};

// Every category with feeds, at least one of which was read this run (the others' files stay).
std::vector<CategoryStories> GatherCategories(const FeedsConfig& config, const std::vector<FeedRun>& runs,
                                              std::int64_t fetchedAt, Reporter& report);

// Writes a category's news file, each story with its article where the round has one, and counts
// what it wrote and what was already there.
class CategoryWriter {
 public:
  CategoryWriter(const RunOptions& options, const FeedsConfig& config, const ArticleRound& articles, Reporter& report,
                 std::ostream& out)
      : options_(options), config_(config), articles_(articles), report_(report), out_(out) {}
  void Write(CategoryStories& k);

  std::size_t written = 0;
  std::size_t unchanged = 0;  // files that already held what they would be given

 private:
  const RunOptions& options_;
  const FeedsConfig& config_;
  const ArticleRound& articles_;
  Reporter& report_;
  std::ostream& out_;
};

}  // namespace nd::feeds::feedrun
