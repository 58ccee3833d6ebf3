// The system clock on Linux: the local date from localtime_r.
#include <ctime>

#include "base/clock.h"

namespace slconvert {

CalendarDate SystemClock::today() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace slconvert
