#include "door/link/Clock.h"

#include <ctime>

namespace nd {

// The coarse clock (a few milliseconds of resolution) is ample for minutes, inactivity and the 250 ms
// carrier interval, and costs a fraction of the fine one: the door asks for the time at every poll
// point, and on a fast line that reading was a noticeable part of each page.
Millis SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return Millis{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000;
}

WallTime SystemClock::WallNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t seconds = ts.tv_sec + (ts.tv_nsec >= 500'000'000 ? 1 : 0);
  tm local{};
  localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace nd
