// The day number of the game calendar, and the clock it is read from.
//
// A DayNumber counts days from 1 January 2000 of the game calendar, which runs
// 12 years ahead of the system calendar. It has 16 bits and wraps: system date
// 17 September 2077 is 32767, the day after is -32768.
#pragma once

#include <cstdint>

#include "base/local_time.h"

namespace slconvert {

using DayNumber = std::int16_t;

// A local calendar date: four-digit year, month 1-12, day 1-31.
struct CalendarDate {
  int year;
  int month;
  int day;
};

// The system clock, behind an interface so tests can fix the date.
class Clock {
 public:
  virtual ~Clock() = default;
  // Today's local date.
  virtual CalendarDate today() const = 0;
  // The local date and time of day, to the second.
  virtual LocalTime now() const = 0;
};

// The machine's clock, in local time. Each platform reads it its own way
// (posix_system_clock.cpp, windows_system_clock.cpp).
class SystemClock final : public Clock {
 public:
  CalendarDate today() const override;
  LocalTime now() const override;
};

// The DayNumber of a system date, by the game's own leap-year rule (every
// fourth year; the truncated leap-day count makes years before 1988 that are
// not leap years one day late, as the game does).
DayNumber dayNumberOf(CalendarDate date);

// Today's DayNumber from the clock. Never fails.
DayNumber computeDayNumber(const Clock& clock);

}  // namespace slconvert
