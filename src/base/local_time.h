// A moment of the machine's local time, to the second, as the clock gives it
// and as backup folders are named after it.
#pragma once

namespace slconvert {

// Four-digit year, month 1-12, day 1-31, hour 0-23, minute 0-59, second 0-60
// (a leap second).
struct LocalTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

}  // namespace slconvert
