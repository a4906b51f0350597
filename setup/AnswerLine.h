// The answer being typed: at most 126 characters, edited at its end only.
//
// A character is one byte, or one whole UTF-8 sequence: a UTF-8 terminal sends several bytes for
// one key, and removing them together keeps the answer in step with what the screen shows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nd::setup {

class AnswerLine {
 public:
  static constexpr std::size_t kMaxCharacters = 126;

  // Takes one byte of a typed character. Returns false when the byte is refused because the
  // answer is full; the rest of a refused character is refused with it.
  bool Add(char byte);
  // Removes the last character; false when there is none.
  bool RemoveLast();

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::size_t> starts_;  // where each character begins in text_
  int continuationsDue_ = 0;         // bytes still expected for the last UTF-8 sequence
  bool refusing_ = false;            // the character being received did not fit
};

}  // namespace nd::setup
