// The system clock behind an interface, so that tests can fix the date: the
// converter reads today's local date for the day stamps it writes, and the
// local time of day for naming a backup after the run's start.
#pragma once

#include "base/local_time.h"

namespace slconvert {

// A local calendar date: four-digit year, month 1-12, day 1-31.
struct CalendarDate {
  int year;
  int month;
  int day;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Today's local date.
  virtual CalendarDate today() const = 0;
  // The local date and time of day, to the second.
  virtual LocalTime now() const = 0;
};

// The machine's clock, in local time. Each platform reads the time its own
// way (posix_system_clock.cpp, windows_system_clock.cpp); the date is that
// time's.
class SystemClock final : public Clock {
 public:
  CalendarDate today() const override {
    const LocalTime time = now();
    return {time.year, time.month, time.day};
  }
  LocalTime now() const override;
};

}  // namespace slconvert
