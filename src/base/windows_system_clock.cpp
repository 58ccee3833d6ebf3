// The system clock on Windows: the local time as the system keeps it
// (GetLocalTime), in the time zone set for the machine. The C runtime's
// local time is not taken: it follows TZ where that is set, and reads a
// zone named as on Linux (TZ=America/New_York) as UTC.
#include <windows.h>

#include "base/clock.h"

namespace slconvert {

LocalTime SystemClock::now() const {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

}  // namespace slconvert
