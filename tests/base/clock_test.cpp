// The machine's clock: today's date as the local time zone has it.
#include "base/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace slconvert {
namespace {

// Sets the time zone the C library's local time follows while it lives, and
// puts back the one before.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* before = std::getenv("TZ")) before_ = before;
    set(zone);
  }
  ~TimeZone() { set(before_ ? before_->c_str() : nullptr); }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  static void set(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone != nullptr ? zone : "");
    _tzset();
#else
    if (zone != nullptr) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
#endif
  }

  std::optional<std::string> before_;
};

int daysFromCivil(const CalendarDate& date) {
  // Days since 1 March of year 0 in the proleptic Gregorian calendar; only
  // differences are used.
  const int y = date.month <= 2 ? date.year - 1 : date.year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int m = date.month > 2 ? date.month - 3 : date.month + 9;
  const int dayOfYear = (153 * m + 2) / 5 + date.day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra;
}

TEST(SystemClock, GivesAPlausibleDate) {
  const CalendarDate today = SystemClock().today();
  EXPECT_GE(today.year, 2020);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  EXPECT_GE(today.day, 1);
  EXPECT_LE(today.day, 31);
}

// The days from today twelve hours west of UTC to today fourteen hours east
// of it, zones 26 hours apart, as the clock tells them with TZ set to each
// (zones of three-letter names, as every C library reads them).
int daysApartAcrossTheZones() {
  CalendarDate east{};
  CalendarDate west{};
  {
    const TimeZone zone("AAA-14");
    east = SystemClock().today();
  }
  {
    const TimeZone zone("BBB+12");
    west = SystemClock().today();
  }
  return daysFromCivil(east) - daysFromCivil(west);
}

#ifdef _WIN32
TEST(SystemClock, TellsTheDateOfTheSystemsTimeZoneWhateverTzSays) {
  // The date is the system's own local one: TZ, which the C runtime's local
  // time follows, changes nothing (read twice, in case a midnight passes in
  // between).
  int apart = daysApartAcrossTheZones();
  if (apart != 0) apart = daysApartAcrossTheZones();
  EXPECT_EQ(apart, 0);
}
#else
TEST(SystemClock, TellsTheDateOfTheLocalTimeZone) {
  // 26 hours apart, the two local dates are one or two days apart, whatever
  // the time of day (read twice, in case a midnight passes in between).
  int apart = daysApartAcrossTheZones();
  if (apart != 1 && apart != 2) apart = daysApartAcrossTheZones();
  EXPECT_TRUE(apart == 1 || apart == 2) << apart;
}
#endif

}  // namespace
}  // namespace slconvert
