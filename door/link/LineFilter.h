// A stage between the serial kit and the caller's line that changes bytes on their way: the telnet
// stream's commands and line ends, the caller's character set. The kit holds the stages in one list,
// from its own side to the line's; output passes them in that order and input the other way round.
#pragma once

#include <string>
#include <string_view>

namespace nd {

class LineFilter {
 public:
  virtual ~LineFilter() = default;
  // Bytes as they came from the line (or the stage nearer to it), appended to out as the kit is to
  // see them. A sequence cut between two reads is carried over to the next call.
  virtual void FromLine(std::string_view bytes, std::string& out) = 0;
  // Bytes on their way to the line: either bytes itself, when nothing changes, or a view of scratch.
  virtual std::string_view ToLine(std::string_view bytes, std::string& scratch) = 0;
};

}  // namespace nd
