// The story viewer, beside the paged one: a category as a list of its stories' headlines, a story's
// pages to go forward and back in, and marks for what this caller has not opened yet.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "door/screens/SeenStories.h"
#include "door/session/Session.h"

namespace nd {

class StoryViewer {
 public:
  inline static constexpr std::string_view kListPrompt =
      "Story Number or <Enter> for New -- (N)ext/(P)rev Page -- (Q)uit to Main Menu";
  inline static constexpr std::string_view kPagePrompt =
      "<Enter> More -- (N)ext Story -- (P)rev Page -- (L)ist -- (Q)uit to Main Menu";
  inline static constexpr std::string_view kNoStories = "No stories in this category today.";

  // For one call: what the caller (UserName) has seen is read now when the door remembers it.
  explicit StoryViewer(Session& s);

  // Shows the category's file (NewsFile) until the caller quits to the menu.
  void Show();

  // A row of the menu with "*" in the column before each category number whose file holds a story
  // this caller has not opened.
  std::string MarkNew(std::string_view row);

 private:
  // What is known of a category's file while it stays the same file.
  struct Known {
    std::uint64_t identity[4] = {};  // device, inode, size, change time
    std::vector<std::uint64_t> ids;
  };
  bool HoldsUnseen(std::string_view newsFile);

  Session& s_;
  SeenStories seen_;
  std::map<std::string, Known, std::less<>> known_;
};

}  // namespace nd
