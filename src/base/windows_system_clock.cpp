// The system clock on Windows: the local date from localtime_s, the form of
// localtime_r that its C runtime has.
#include <ctime>

#include "base/clock.h"

namespace slconvert {

CalendarDate SystemClock::today() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace slconvert
