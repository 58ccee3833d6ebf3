// The day number of the game calendar, computed from the clock's date.
//
// A DayNumber counts days from 1 January 2000 of the game calendar, which runs
// 12 years ahead of the system calendar. It has 16 bits and wraps: system date
// 17 September 2077 is 32767, the day after is -32768.
#pragma once

#include <cstdint>

#include "base/clock.h"

namespace slconvert {

using DayNumber = std::int16_t;

// The DayNumber of a system date, by the game's own leap-year rule (every
// fourth year; the truncated leap-day count makes years before 1988 that are
// not leap years one day late, as the game does).
DayNumber dayNumberOf(CalendarDate date);

// Today's DayNumber from the clock. Never fails.
DayNumber computeDayNumber(const Clock& clock);

}  // namespace slconvert
