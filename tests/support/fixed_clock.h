// A clock for tests: it gives the date it is set to, at a fixed time of day,
// and counts how often the date is read.
#pragma once

#include "base/clock.h"

namespace slconvert::testing {

class FixedClock final : public Clock {
 public:
  FixedClock() = default;
  explicit FixedClock(CalendarDate date) : date(date) {}

  CalendarDate today() const override {
    ++reads;
    return date;
  }

  LocalTime now() const override { return {date.year, date.month, date.day, 10, 15, 0}; }

  // The date every read gives; 22 December 2026 is day number 14235.
  CalendarDate date{2026, 12, 22};
  // How many times today() has been called.
  mutable int reads = 0;
};

}  // namespace slconvert::testing
