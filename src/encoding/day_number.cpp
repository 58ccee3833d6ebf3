/*
 * Turns a system date into a wrapping 16-bit day count by plain arithmetic on year, month and day,
 * without stepping through the years between.
 */
#include "encoding/day_number.h"

#include <array>

#include "encoding/bytes.h"

namespace slconvert {

namespace {
constexpr int kGameYearOffset = 12;
constexpr std::array<std::int32_t, 12> kMonthStart = {0,   31,  59,  90,  120, 151,
                                                      181, 212, 243, 273, 304, 334};
}  // namespace

DayNumber dayNumberOf(CalendarDate date) {
  const std::int32_t year = date.year + kGameYearOffset;
  const bool leap = year % 4 == 0;
  const int month = date.month < 1 ? 1 : (date.month > 12 ? 12 : date.month);
  const std::int32_t leapDays = (year - 2000) / 4;  // truncated toward zero
  const std::int32_t n = 365 * year +
                         (kMonthStart[static_cast<std::size_t>(month - 1)] + date.day) + leapDays -
                         730000;
  DayNumber result = wrap16(n);
  // The leap-day count above already includes this year's 29 February, so January and February
  // take one day back: 1 January 1988 gives 1, then 0.
  if (leap && month <= 2) result = wrap16(result - 1);
  return result;
}

DayNumber computeDayNumber(const Clock& clock) {
  return dayNumberOf(clock.today());
}

}  // namespace slconvert
