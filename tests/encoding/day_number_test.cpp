#include "encoding/day_number.h"

#include <gtest/gtest.h>

namespace slconvert {
namespace {

class FixedClock final : public Clock {
 public:
  explicit FixedClock(CalendarDate date) : date_(date) {}
  CalendarDate today() const override { return date_; }

 private:
  CalendarDate date_;
};

TEST(DayNumber, MatchesTheGameCalendar) {
  struct Case {
    CalendarDate date;
    DayNumber expected;
  };
  const Case cases[] = {
      {{1988, 1, 1}, 0},       {{1988, 3, 1}, 60},      {{1988, 2, 29}, 59},
      {{1989, 1, 1}, 366},     {{2024, 2, 29}, 13208},  {{2024, 3, 1}, 13209},
      {{2024, 12, 31}, 13514}, {{2025, 1, 1}, 13515},   {{2077, 9, 17}, 32767},
      {{2077, 9, 18}, -32768}, {{2077, 9, 19}, -32767}, {{1981, 1, 1}, -2555},
      {{1980, 1, 1}, -2922},   {{2026, 12, 22}, 14235},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dayNumberOf(c.date), c.expected)
        << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

TEST(DayNumber, IsReadFromTheClock) {
  EXPECT_EQ(computeDayNumber(FixedClock({2024, 3, 1})), 13209);
  EXPECT_EQ(computeDayNumber(FixedClock({2024, 3, 1})), computeDayNumber(FixedClock({2024, 3, 1})));
}

TEST(DayNumber, SystemClockGivesAPlausibleDate) {
  const CalendarDate today = SystemClock().today();
  EXPECT_GE(today.year, 2020);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  EXPECT_GE(today.day, 1);
  EXPECT_LE(today.day, 31);
}

}  // namespace
}  // namespace slconvert
