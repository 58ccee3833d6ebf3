// The day number of the game calendar: from a system date and from the
// clock.
#include "encoding/day_number.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fixed_clock.h"

namespace slconvert {
namespace {

using testing::FixedClock;

struct DayCase {
  CalendarDate date;
  DayNumber expected;
};

// System dates and their day numbers in the game calendar, 12 years ahead.
const DayCase kDays[] = {
    {{1988, 1, 1}, 0},      {{1988, 3, 1}, 60},      {{1988, 2, 29}, 59},     {{1989, 1, 1}, 366},
    {{2024, 2, 29}, 13208}, {{2024, 3, 1}, 13209},   {{2024, 12, 31}, 13514}, {{2025, 1, 1}, 13515},
    {{2077, 9, 17}, 32767}, {{2077, 9, 18}, -32768}, {{2077, 9, 19}, -32767}, {{1981, 1, 1}, -2555},
    {{1980, 1, 1}, -2922},  {{2026, 12, 22}, 14235},
};

std::string dateText(const CalendarDate& date) {
  return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" +
         std::to_string(date.day);
}

TEST(DayNumber, MatchesTheGameCalendar) {
  for (const DayCase& c : kDays) {
    EXPECT_EQ(dayNumberOf(c.date), c.expected) << dateText(c.date);
  }
}

// One clock whose date moves from case to case: each call reads it exactly
// once and gives the day number of the date it read then.
TEST(DayNumber, IsTheDayNumberOfTheDateTheClockGives) {
  FixedClock clock;
  int reads = 0;
  for (const DayCase& c : kDays) {
    clock.date = c.date;
    EXPECT_EQ(computeDayNumber(clock), c.expected) << dateText(c.date);
    EXPECT_EQ(clock.reads, ++reads) << dateText(c.date);
  }
}

}  // namespace
}  // namespace slconvert
