// Sets TZ for the length of a test and puts back what was there: dates are formatted in the
// program's time zone, and a test must not depend on the machine's.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace nd::feeds {

class TimeZoneForTest {
 public:
  explicit TimeZoneForTest(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    Set(tz);
  }
  ~TimeZoneForTest() { Set(old_ ? old_->c_str() : nullptr); }
  TimeZoneForTest(const TimeZoneForTest&) = delete;
  TimeZoneForTest& operator=(const TimeZoneForTest&) = delete;

 private:
  static void Set(const char* tz) {
    if (tz) {
      setenv("TZ", tz, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> old_;
};

}  // namespace nd::feeds
