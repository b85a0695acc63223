// Cases of DateTime: calendar rules, datetime64 and serial day conversions,
// shifts (checked against datetime64 arithmetic too) and the clock readers.
#include "datetime/date_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <random>

#include "datetime/date_time_test_util.h"

namespace IO_Datetimes {
namespace {

using testing::Fields;
using testing::MakeDateTime;

// kMin64 also serves as the null result of ExcelToDatetime64.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// A year is leap if divisible by 4, except centuries not divisible by 400. The rule holds for year
// 0 and negative years as well, so -100 is not leap and -400 is.
TEST(DateTimeCalendar, LeapYearsAndMonthLengths) {
  struct Case {
    int year;
    bool leap;
  };
  for (const Case& c :
       {Case{2000, true}, Case{2024, true}, Case{1900, false}, Case{2023, false}, Case{1600, true},
        Case{0, true}, Case{-4, true}, Case{-100, false}, Case{-400, true}}) {
    EXPECT_EQ(MakeDateTime(c.year, 1, 1).IsLeapYear(), c.leap) << c.year;
  }
  EXPECT_EQ(DateTime::DaysInMonth(2, true), 29);
  EXPECT_EQ(DateTime::DaysInMonth(2, false), 28);
  // Months outside 1..12 report length 0; GarbageFieldsEndQuickly relies on that.
  EXPECT_EQ(DateTime::DaysInMonth(13, false), 0);
  EXPECT_EQ(DateTime::DaysInMonth(0, true), 0);
  EXPECT_EQ(DateTime::DaysInMonth(-1, true), 0);
  const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(DateTime::DaysInMonth(m, false), lengths[m - 1]) << m;
}

// Months must be 1..12 and days must run from 1 to the month's length, using the leap rule; days 0
// and -1 fail.
TEST(DateTimeCalendar, ValidateDate) {
  struct Case {
    int year, month, day;
    bool valid;
  };
  const Case cases[] = {
      {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
      {2024, 4, 30, true},  {2024, 4, 31, false}, {2024, 12, 31, true}, {2024, 1, 0, false},
      {2024, 0, 10, false}, {2024, 13, 1, false}, {2024, 1, -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeDateTime(c.year, c.month, c.day).ValidateDate(), c.valid)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

// The count is 2000-02-29 12:00. Clear zeroes only the visible fields; the working fields from the
// last conversion stay as they were.
TEST(DateTimeCalendar, ClearLeavesWorkingFields) {
  DateTime value;
  value.FromDatetime64_ns(951825600000000000);
  const DateTime before = value;
  value.Clear();
  EXPECT_EQ(Fields(value), "0000-00-00 00:00:00.000000000");
  EXPECT_EQ(value.era, before.era);
  EXPECT_EQ(value.dayOfYear, before.dayOfYear);
  EXPECT_EQ(value.dayOfEra, before.dayOfEra);
  EXPECT_EQ(value.yearOfEra, before.yearOfEra);
}

// The layout is month/day/year with six fraction digits, truncated: 999999999 ns shows as .999999.
TEST(DateTimeCalendar, ToString) {
  EXPECT_EQ(MakeDateTime(2024, 3, 7, 9, 5, 1, 250000).ToString(), "03/07/2024 09:05:01.000250");
  EXPECT_EQ(DateTime{}.ToString(), "00/00/0000 00:00:00.000000");
  EXPECT_EQ(MakeDateTime(12345, 12, 31, 23, 59, 59, 999999999).ToString(), "12/31/12345 23:59:59.999999");
  // Out-of-range fields are printed as they are, not clipped.
  EXPECT_EQ(MakeDateTime(-1, -2, 3).ToString(), "-2/03/-001 00:00:00.000000");
}

// Negative counts floor to the earlier second: -1 ns is the last nanosecond of 1969-12-31. The two
// int64 limits map to the ends of the range, 1677-09-21 and 2262-04-11.
TEST(DateTimeDatetime64, FromCount) {
  struct Case {
    int64_t ns;
    const char* fields;
  };
  const Case cases[] = {
      {0, "1970-01-01 00:00:00.000000000"},
      {-1, "1969-12-31 23:59:59.999999999"},
      {-1500000000, "1969-12-31 23:59:58.500000000"},
      {951825600000000000, "2000-02-29 12:00:00.000000000"},
      {kMin64, "1677-09-21 00:12:43.145224192"},
      {kMax64, "2262-04-11 23:47:16.854775807"},
      {-86400000000000, "1969-12-31 00:00:00.000000000"},
      {-86400000000001, "1969-12-30 23:59:59.999999999"},
  };
  for (const Case& c : cases) {
    DateTime value;
    value.FromDatetime64_ns(c.ns);
    EXPECT_EQ(Fields(value), c.fields) << c.ns;
    int64_t back = 0;
    value.ToDatetime64_ns(back);
    EXPECT_EQ(back, c.ns);
  }
}

// Years run from 1 March, so 2000-02-29 falls in year 1999 of that count. 1999 / 400 gives era 4,
// and 1999 - 1600 gives yearOfEra 399. Day 365 counted from 0 is the last of 366 days, and 146096
// is the last day of a 146097-day era.
TEST(DateTimeDatetime64, ToCountFillsWorkingFieldsAndKeepsYear) {
  DateTime value = MakeDateTime(2000, 2, 29, 12);
  int64_t ns = 0;
  value.ToDatetime64_ns(ns);
  EXPECT_EQ(ns, 951825600000000000);
  EXPECT_EQ(value.year, 2000);  // January and February count from the year before, internally only
  EXPECT_EQ(value.era, 4);
  EXPECT_EQ(value.yearOfEra, 399);
  EXPECT_EQ(value.dayOfYear, 365);  // 29 February is the last day of a year counted from 1 March
  EXPECT_EQ(value.dayOfEra, 146096);
}

TEST(DateTimeDatetime64, OutOfRangeCalendarValuesDoNotFault) {
  // Outside the datetime64 range the count wraps; the point is that garbage
  // fields run through without overflow (the sanitizer build checks that).
  const int32_t big = std::numeric_limits<int32_t>::max();
  const int32_t small = std::numeric_limits<int32_t>::min();
  // The int32 limits and years of ±10^9 are used; only a weekday within 0..6 and a finite serial
  // are required.
  for (const DateTime& v : {MakeDateTime(big, big, big, big, big, big, big),
                            MakeDateTime(small, small, small, small, small, small, small),
                            MakeDateTime(1000000000, 1, 1), MakeDateTime(-1000000000, 12, 31)}) {
    DateTime copy = v;
    int64_t ns = 0;
    copy.ToDatetime64_ns(ns);
    const int weekday = copy.Weekday();
    EXPECT_TRUE(weekday >= 0 && weekday <= 6);
    double serial = 0;
    copy.ToExcelTime(serial);
    EXPECT_TRUE(std::isfinite(serial));
  }
}

TEST(DateTimeDatetime64, Weekday) {
  struct Case {
    int year, month, day, weekday;
  };
  // Weekdays are numbered from 0 for Sunday, as in tm_wday, so 1970-01-01 is 4. The time is
  // 23:59:59 so that a late time of day must not move the day.
  const Case cases[] = {
      {1970, 1, 1, 4},   {2000, 1, 1, 6}, {1969, 12, 27, 6}, {1969, 12, 28, 0},
      {1969, 12, 29, 1}, {2024, 1, 5, 5}, {1677, 9, 21, 2},  {2262, 4, 11, 5},
  };
  for (const Case& c : cases) {
    DateTime value = MakeDateTime(c.year, c.month, c.day, 23, 59, 59);
    EXPECT_EQ(value.Weekday(), c.weekday) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(DateTimeExcel, FromSerial) {
  struct Case {
    double serial;
    const char* fields;
  };
  // Serial 1 is 1900-01-01 and 60 yields the fields 1900-02-29, so 61 is 1 March. The fraction is
  // the time of day: .5 is noon and .75 is 18:00.
  const Case cases[] = {
      {1, "1900-01-01 00:00:00.000000000"},        {59, "1900-02-28 00:00:00.000000000"},
      {60, "1900-02-29 00:00:00.000000000"},       {60.5, "1900-02-29 12:00:00.000000000"},
      {61, "1900-03-01 00:00:00.000000000"},       {25569.5, "1970-01-01 12:00:00.000000000"},
      {25569.75, "1970-01-01 18:00:00.000000000"}, {45296 + 0.25, "2024-01-05 06:00:00.000000000"},
      {2958465, "9999-12-31 00:00:00.000000000"},
  };
  for (const Case& c : cases) {
    // Every field starts with filler, so each one shown must have been written.
    DateTime value = MakeDateTime(1, 2, 3, 4, 5, 6, 7);
    value.FromExcelTime(c.serial);
    EXPECT_EQ(Fields(value), c.fields) << c.serial;
  }
}

TEST(DateTimeExcel, FromSerialMicrosecondRounding) {
  // Small serials keep the fraction precise to well below a microsecond.
  struct Case {
    double serial;
    const char* fields;
  };
  const Case cases[] = {
      {2 + (13 * 3600 + 7 * 60 + 9.123456) / 86400, "1900-01-02 13:07:09.123456000"},
      // Just below a whole second: rounds up into it.
      {2 + (60 - 1e-7) / 86400, "1900-01-02 00:01:00.000000000"},
      // Just below midnight: the carry stops at hour 24 and the date stays.
      {2 + (86400 - 1e-7) / 86400, "1900-01-02 24:00:00.000000000"},
      // Less than half a microsecond below the next: kept as .999999.
      {std::nextafter(45297.0, 0.0), "2024-01-05 23:59:59.999999000"},
  };
  for (const Case& c : cases) {
    DateTime value;
    value.FromExcelTime(c.serial);
    EXPECT_EQ(Fields(value), c.fields) << c.serial;
  }
}

TEST(DateTimeExcel, FromSerialOutsideModelLeavesValue) {
  // NaN, both infinities and serials of ±10^10 days leave every field unchanged.
  for (double serial : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e10, -1e10}) {
    DateTime value = MakeDateTime(2024, 1, 5, 13, 7, 9);
    value.FromExcelTime(serial);
    EXPECT_EQ(Fields(value), "2024-01-05 13:07:09.000000000") << serial;
  }
}

TEST(DateTimeExcel, ToSerial) {
  struct Case {
    DateTime value;
    double serial;
  };
  // The conversion runs the other way: 1900-02-28 gives 59 and 1900-03-01 gives 61, so serial 60
  // is never produced.
  const Case cases[] = {
      {MakeDateTime(1900, 1, 1), 1},           {MakeDateTime(1900, 2, 28), 59},
      {MakeDateTime(1900, 3, 1), 61},          {MakeDateTime(1970, 1, 1, 12), 25569.5},
      {MakeDateTime(2024, 1, 5, 6), 45296.25}, {MakeDateTime(9999, 12, 31), 2958465},
  };
  for (const Case& c : cases) {
    double serial = 0;
    c.value.ToExcelTime(serial);
    EXPECT_EQ(serial, c.serial) << Fields(c.value);
  }
  // The fraction is rounded to 11 decimals: one microsecond is 1.157e-11 day.
  double serial = 0;
  MakeDateTime(1970, 1, 1, 0, 0, 0, 1000).ToExcelTime(serial);
  // 1000 ns is 1.157e-11 day, which keeps 1e-11 after rounding.
  EXPECT_DOUBLE_EQ(serial, 25569.00000000001);
}

TEST(DateTimeExcel, SerialRoundTripToTheMicrosecond) {
  // 1900-03-01 to the end of the datetime64 range: the serials of those dates
  // are unambiguous.
  const uint64_t lo = static_cast<uint64_t>(int64_t{-2203891200000000000});
  // The span is computed unsigned, because kMax64 minus a negative lo exceeds int64; lo plus a
  // remainder of it stays at or below kMax64.
  const uint64_t span = static_cast<uint64_t>(kMax64) - lo;
  std::mt19937_64 rng(7);
  int64_t worst = 0;
  for (int i = 0; i < 20000; ++i) {
    DateTime value;
    value.FromDatetime64_ns(static_cast<int64_t>(lo + rng() % span));
    // The value is truncated to whole microseconds before the round trip.
    value.nanosecond -= value.nanosecond % 1000;
    double serial = 0;
    value.ToExcelTime(serial);
    DateTime back;
    back.FromExcelTime(serial);
    int64_t a = 0, b = 0;
    value.ToDatetime64_ns(a);
    back.ToDatetime64_ns(b);
    // worst keeps the largest distance in nanoseconds between the start and the round-tripped
    // count.
    worst = std::max<int64_t>(worst, std::llabs(a - b));
  }
  // 11 decimals of a day are 0.86 microseconds, and a double near serial 10^5
  // resolves 1.26 microseconds; truncating the result loses at most two.
  EXPECT_LE(worst, 2000);
  EXPECT_GT(worst, 0);  // the sample does reach the limits of the resolution
}

TEST(DateTimeExcel, Datetime64Conversions) {
  // 0 is 1970-01-01, serial 25569, and half a day is 12 hours.
  EXPECT_EQ(DateTime::Datetime64ToExcel(0), 25569);
  EXPECT_EQ(DateTime::Datetime64ToExcel(43200000000000), 25569.5);
  EXPECT_EQ(DateTime::ExcelToDatetime64(25569), 0);
  // 1e-8 day is 0.864 ms and 1e-7 day is 8.64 ms; the expected counts are the whole milliseconds
  // below them, 0 and 8 ms.
  EXPECT_EQ(DateTime::ExcelToDatetime64(25569.00000001), 0);
  EXPECT_EQ(DateTime::ExcelToDatetime64(25569.0000001), 8000000);
  EXPECT_EQ(DateTime::ExcelToDatetime64(25569.5), 43200000000000);
  EXPECT_EQ(DateTime::ExcelToDatetime64(61), -2203891200000000000);  // 1900-03-01
  EXPECT_EQ(DateTime::ExcelToDatetime64(59), -2203977600000000000);  // 1900-02-28
  // Serial 59 is one day before 61 once the phantom 29 February is skipped.
  EXPECT_EQ(DateTime::Datetime64ToExcel(-2203891200000000000), 61);
  EXPECT_EQ(DateTime::Datetime64ToExcel(-2203977600000000000), 59);
}

TEST(DateTimeExcel, SerialsOutsideDatetime64GiveNull) {
  for (double serial : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 1e6, -1e6}) {
    // Every serial in the list, from NaN to ±10^6 days, lies outside the int64 range and yields
    // kMin64.
    EXPECT_EQ(DateTime::ExcelToDatetime64(serial), kMin64) << serial;
  }
  // The last whole days inside the range still convert.
  EXPECT_NE(DateTime::ExcelToDatetime64(DateTime::Datetime64ToExcel(kMax64) - 1), kMin64);
  EXPECT_NE(DateTime::ExcelToDatetime64(DateTime::Datetime64ToExcel(kMin64) + 1), kMin64);
}

// The unit lets a single table drive all four shift methods through Shift.
enum class Unit { Seconds, Days, Months, Years };

void Shift(DateTime& value, Unit unit, double amount) {
  switch (unit) {
    case Unit::Seconds:
      value.ShiftSeconds(amount);
      break;
    case Unit::Days:
      value.ShiftDays(amount);
      break;
    case Unit::Months:
      value.ShiftMonths(amount);
      break;
    case Unit::Years:
      value.ShiftYears(amount);
      break;
  }
}

TEST(DateTimeShift, Cases) {
  struct Case {
    DateTime start;
    Unit unit;
    double amount;
    const char* fields;
  };
  // Shifts by days and seconds carry across days, months and years, and negative fractions reach
  // back into the previous day: 06:00 minus half a day is 18:00. Shifts by months and years change
  // only those fields and keep the day, even when it leaves the month.
  const Case cases[] = {
      {MakeDateTime(2024, 3, 5), Unit::Days, -5, "2024-02-29 00:00:00.000000000"},
      {MakeDateTime(2023, 12, 31), Unit::Days, 1, "2024-01-01 00:00:00.000000000"},
      {MakeDateTime(2024, 1, 1), Unit::Days, 0.5, "2024-01-01 12:00:00.000000000"},
      {MakeDateTime(2024, 1, 1), Unit::Days, 366, "2025-01-01 00:00:00.000000000"},
      {MakeDateTime(2024, 1, 1), Unit::Days, -1, "2023-12-31 00:00:00.000000000"},
      {MakeDateTime(2024, 1, 1, 6), Unit::Days, -0.5, "2023-12-31 18:00:00.000000000"},
      {MakeDateTime(2024, 1, 1), Unit::Seconds, 90000, "2024-01-02 01:00:00.000000000"},
      {MakeDateTime(2024, 1, 1), Unit::Seconds, -1, "2023-12-31 23:59:59.000000000"},
      {MakeDateTime(2024, 1, 1), Unit::Seconds, -0.25, "2023-12-31 23:59:59.750000000"},
      {MakeDateTime(2024, 1, 1), Unit::Seconds, -86400, "2023-12-31 00:00:00.000000000"},
      {MakeDateTime(2024, 1, 1, 23, 59, 59, 750000000), Unit::Seconds, 0.5, "2024-01-02 00:00:00.250000000"},
      {MakeDateTime(2024, 1, 31), Unit::Months, 1, "2024-02-31 00:00:00.000000000"},
      {MakeDateTime(2024, 1, 15), Unit::Months, -13, "2022-12-15 00:00:00.000000000"},
      {MakeDateTime(2024, 11, 15), Unit::Months, 2, "2025-01-15 00:00:00.000000000"},
      {MakeDateTime(2024, 1, 15), Unit::Months, 24, "2026-01-15 00:00:00.000000000"},
      {MakeDateTime(2024, 1, 1), Unit::Months, 1.5,
       "2024-02-15 12:00:00.000000000"},  // half of February 2024
      {MakeDateTime(2024, 2, 29), Unit::Years, 1, "2025-02-29 00:00:00.000000000"},
      {MakeDateTime(2024, 2, 29), Unit::Years, -4, "2020-02-29 00:00:00.000000000"},
      {MakeDateTime(2023, 1, 1), Unit::Years, 1.5,
       "2024-07-02 00:00:00.000000000"},  // 183 days of a leap year
  };
  for (const Case& c : cases) {
    DateTime value = c.start;
    Shift(value, c.unit, c.amount);
    EXPECT_EQ(Fields(value), c.fields) << Fields(c.start) << " by " << c.amount;
  }
  // 31 January plus one month keeps day 31, and ValidateDate then rejects 2024-02-31.
  DateTime overflowed = MakeDateTime(2024, 1, 31);
  overflowed.ShiftMonths(1);
  EXPECT_FALSE(overflowed.ValidateDate());
}

// Shifting a valid value by days or seconds is plain datetime64 arithmetic.
TEST(DateTimeShift, AgreesWithDatetime64Arithmetic) {
  std::mt19937_64 rng(11);
  // Starts lie within ±2^61 ns, about ±73 years; ±30000 days is about ±2.6e18 ns, so start plus
  // shift stays within int64.
  const int64_t half = int64_t{1} << 62;  // start and result both stay inside the range
  for (int i = 0; i < 20000; ++i) {
    const int64_t start = static_cast<int64_t>(rng() % static_cast<uint64_t>(half)) - half / 2;
    const int32_t days = static_cast<int32_t>(rng() % 60001) - 30000;
    const int32_t seconds = static_cast<int32_t>(rng() % 2000000001) - 1000000000;
    // Eighths from -7/8 to 7/8 are exact in binary, so the double amount carries no rounding into
    // the comparison.
    const int eighths = static_cast<int>(rng() % 15) - 7;  // exact binary fractions

    DateTime byDays;
    byDays.FromDatetime64_ns(start);
    byDays.ShiftDays(days);
    DateTime expected;
    // The literal is int64, so days times a day of nanoseconds is computed without int32 overflow.
    expected.FromDatetime64_ns(start + days * 86400000000000);
    ASSERT_EQ(Fields(byDays), Fields(expected)) << start << " + " << days << " days";

    DateTime bySeconds;
    bySeconds.FromDatetime64_ns(start);
    bySeconds.ShiftSeconds(seconds + eighths / 8.0);
    expected.FromDatetime64_ns(start + seconds * int64_t{1000000000} + eighths * 125000000);
    ASSERT_EQ(Fields(bySeconds), Fields(expected)) << start << " + " << seconds << "+" << eighths << "/8 s";
  }
}

// The amounts are the int32 limits in days, about 5.9 million years, and three 146097-day eras
// plus 5 days. The result must be a valid date, and shifting back must restore every field down to
// the nanosecond.
TEST(DateTimeShift, WholeRangeOfDaysComesBack) {
  for (int32_t days :
       {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min() + 1, 146097 * 3 + 5}) {
    DateTime value = MakeDateTime(2024, 2, 29, 13, 7, 9, 5);
    value.ShiftDays(days);
    EXPECT_TRUE(value.ValidateDate()) << Fields(value);
    value.ShiftDays(-static_cast<double>(days));
    EXPECT_EQ(Fields(value), "2024-02-29 13:07:09.000000005") << days;
  }
  DateTime value = MakeDateTime(2024, 2, 29, 13, 7, 9, 5);
  // Seconds too must round-trip over the whole int32 range.
  value.ShiftSeconds(std::numeric_limits<int32_t>::max());
  value.ShiftSeconds(-static_cast<double>(std::numeric_limits<int32_t>::max()));
  EXPECT_EQ(Fields(value), "2024-02-29 13:07:09.000000005");
}

TEST(DateTimeShift, ArgumentsOutsideModelLeaveValue) {
  for (Unit unit : {Unit::Seconds, Unit::Days, Unit::Months, Unit::Years}) {
    // 3e9 lies above the int32 maximum of 2147483647. These amounts, NaN and the infinities are
    // all expected to leave the value exactly as it was.
    for (double amount : {std::nan(""), HUGE_VAL, -HUGE_VAL, 3e9, -3e9}) {
      DateTime value = MakeDateTime(2024, 1, 5, 13, 7, 9);
      Shift(value, unit, amount);
      EXPECT_EQ(Fields(value), "2024-01-05 13:07:09.000000000") << static_cast<int>(unit) << " " << amount;
    }
  }
}

// Fields out of range are stored as they are; shifting them must end soon and
// without overflow (the sanitizer build checks the arithmetic of the loop).
TEST(DateTimeShift, GarbageFieldsEndQuickly) {
  const int32_t big = std::numeric_limits<int32_t>::max();
  const int32_t small = std::numeric_limits<int32_t>::min();
  for (const DateTime& start :
       {MakeDateTime(big, big, big, big, big, big, big),
        MakeDateTime(small, small, small, small, small, small, small), MakeDateTime(2024, 13, 1),
        MakeDateTime(2024, 0, 1), MakeDateTime(2024, -7, -7)}) {
    for (Unit unit : {Unit::Seconds, Unit::Days, Unit::Months, Unit::Years}) {
      for (double amount : {1.5, -1.5, 1e9 + 0.25, -1e9 - 0.25}) {
        DateTime value = start;
        // No result is checked here; only an end without overflow is required.
        Shift(value, unit, amount);
      }
    }
  }
  // An invalid month has length 0: stepping out of it into the calendar costs
  // no day, so the one day is then added in January.
  DateTime value = MakeDateTime(2024, 13, 1);
  value.ShiftDays(1);
  EXPECT_EQ(Fields(value), "2025-01-02 00:00:00.000000000");
  // Likewise, month 0 stepped back one day lands on the last day of December 2023.
  value = MakeDateTime(2024, 0, 1);
  value.ShiftDays(-1);
  EXPECT_EQ(Fields(value), "2023-12-31 00:00:00.000000000");
}

// The clock readers are compared with the C library read just before and after.
TEST(DateTimeClock, TodayAndNowFollowLocalTime) {
  // Today is expected with zeroed time fields; Now is expected at a whole second.
  for (bool withTime : {false, true}) {
    const std::time_t before = std::time(nullptr);
    const DateTime value = withTime ? DateTime::Now() : DateTime::Today();
    const std::time_t after = std::time(nullptr);
    bool matched = false;
    // The clock may tick between the two reads, so each second from before to after is tried as
    // the reading.
    for (std::time_t t = before; t <= after && !matched; ++t) {
      std::tm local{};
      ASSERT_NE(localtime_r(&t, &local), nullptr);
      const DateTime expected = withTime
                                    ? MakeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                   local.tm_hour, local.tm_min, local.tm_sec)
                                    : MakeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
      matched = Fields(value) == Fields(expected);
    }
    EXPECT_TRUE(matched) << Fields(value);
  }
}

TEST(DateTimeClock, NowNsFollowsSystemClock) {
  // time truncates to whole seconds, so the bound below is the start of the first second and the
  // bound above is the end of the last one.
  const int64_t before = static_cast<int64_t>(std::time(nullptr)) * 1000000000;
  DateTime value = DateTime::Now_ns();
  const int64_t after = (static_cast<int64_t>(std::time(nullptr)) + 1) * 1000000000;
  int64_t ns = 0;
  value.ToDatetime64_ns(ns);
  EXPECT_GE(ns, before);
  EXPECT_LT(ns, after);
  EXPECT_TRUE(value.ValidateDate());
}

}  // namespace
}  // namespace IO_Datetimes
