/*
 * Groups typed bytes into characters, so that the limit and the removal both count characters, not
 * bytes.
 */
#include "setup/AnswerLine.h"

namespace nd::setup {

namespace {

// How many continuation bytes a UTF-8 lead byte announces; 0 for anything else.
int ContinuationsAfter(unsigned char byte) {
  if (byte >= 0xC0 && byte <= 0xDF) return 1;
  if (byte >= 0xE0 && byte <= 0xEF) return 2;
  if (byte >= 0xF0 && byte <= 0xF7) return 3;
  return 0;
}

bool IsContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

}  // namespace

bool AnswerLine::Add(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  // For é, C3 sets one byte due and A9 then joins it, with no new entry in starts_.
  if (continuationsDue_ > 0 && IsContinuation(value)) {
    --continuationsDue_;
    if (refusing_) return false;
    text_.push_back(byte);
    return true;
  }
  // A stray continuation byte also gets here and counts as a character of its own.
  continuationsDue_ = ContinuationsAfter(value);
  refusing_ = starts_.size() >= kMaxCharacters;
  if (refusing_) return false;
  starts_.push_back(text_.size());
  text_.push_back(byte);
  return true;
}

bool AnswerLine::RemoveLast() {
  // Otherwise a late continuation byte would join the character before the removed one.
  continuationsDue_ = 0;
  refusing_ = false;
  if (starts_.empty()) return false;
  text_.resize(starts_.back());
  starts_.pop_back();
  return true;
}

}  // namespace nd::setup
