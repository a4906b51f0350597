// Time as the door sees it: a monotonic clock for deadlines and the wall clock for the error log.
#pragma once

#include <cstdint>

namespace nd {

using Millis = std::int64_t;  // milliseconds on a monotonic scale

struct WallTime {
  int year, month, day, hour, minute, second;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Millis Now() = 0;
  virtual WallTime WallNow() = 0;
};

// The real clocks: CLOCK_MONOTONIC and local time, rounded to the nearest second.
class SystemClock final : public Clock {
 public:
  Millis Now() override;
  WallTime WallNow() override;
};

}  // namespace nd
