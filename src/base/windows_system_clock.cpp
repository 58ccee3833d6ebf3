// The system clock on Windows: the local time from localtime_s,
// the form of localtime_r that its C runtime has.
#include <ctime>

#include "base/clock.h"

namespace slconvert {

LocalTime SystemClock::now() const {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &seconds);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace slconvert
