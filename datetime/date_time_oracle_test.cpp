// DateTime's civil-date conversions checked against the C library's UTC
// calendar (gmtime_r and timegm), day by day and over random datetime64 values.
#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <random>
#include <vector>

#include "datetime/date_time.h"
#include "datetime/date_time_test_util.h"

namespace IO_Datetimes {
namespace {

using testing::Fields;
using testing::MakeDateTime;

constexpr int64_t kNanosPerSecond = 1000000000;

// Floor of ns / 10^9 and the nanoseconds left over, for any int64.
void SplitSeconds(int64_t ns, int64_t& seconds, int32_t& nanos) {
  seconds = ns / kNanosPerSecond;
  int64_t rest = ns % kNanosPerSecond;
  if (rest < 0) {
    rest += kNanosPerSecond;
    --seconds;
  }
  nanos = static_cast<int32_t>(rest);
}

DateTime FromTm(const std::tm& tm, int32_t nanos) {
  return MakeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, nanos);
}

std::time_t UtcSeconds(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  return timegm(&tm);
}

// Every day from 1678 to 2262, at a time of day that changes from day to day.
// Weekday covers the whole of 2262; the datetime64 conversions stop at the
// last representable day, 2262-04-11.
TEST(DateTimeOracle, EveryDayFrom1678To2262) {
  const std::time_t first = UtcSeconds(1678, 1, 1);
  const std::time_t lastInRange = UtcSeconds(2262, 4, 11);
  const std::time_t last = UtcSeconds(2262, 12, 31);
  int64_t days = 0;
  for (std::time_t midnight = first; midnight <= last; midnight += 86400, ++days) {
    const std::time_t t = midnight + (days * 7919) % 86400;
    std::tm tm{};
    ASSERT_NE(gmtime_r(&t, &tm), nullptr);
    DateTime expected = FromTm(tm, static_cast<int32_t>(days * 104729 % kNanosPerSecond));

    DateTime calendar = expected;
    ASSERT_EQ(calendar.Weekday(), tm.tm_wday) << Fields(expected);
    if (midnight > lastInRange) continue;

    const int64_t ns = static_cast<int64_t>(timegm(&tm)) * kNanosPerSecond + expected.nanosecond;
    DateTime value;
    value.FromDatetime64_ns(ns);
    ASSERT_EQ(Fields(value), Fields(expected)) << ns;
    int64_t back = 0;
    value.ToDatetime64_ns(back);
    ASSERT_EQ(back, ns) << Fields(expected);
  }
  EXPECT_EQ(days, 213666);  // 585 years of days, none skipped
}

// Random counts spread over the whole datetime64 range, and its edges: the
// fields match gmtime_r of the whole seconds and the count comes back.
TEST(DateTimeOracle, RoundTripOverWholeRange) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  std::vector<int64_t> values = {kMin,
                                 kMin + 1,
                                 kMax,
                                 kMax - 1,
                                 0,
                                 1,
                                 -1,
                                 999999999,
                                 -999999999,
                                 1000000000,
                                 -1000000000,
                                 86399999999999,
                                 -86400000000000,
                                 -86400000000001,
                                 951825600000000000,
                                 -2208988800000000000};
  for (int64_t edge : {kMin, kMax}) {
    for (int64_t step = 1; step < kMax / 8; step *= 7) values.push_back(edge > 0 ? edge - step : edge + step);
  }
  std::mt19937_64 rng(20240105);
  for (int i = 0; i < 300000; ++i) values.push_back(static_cast<int64_t>(rng()));

  for (int64_t ns : values) {
    int64_t seconds;
    int32_t nanos;
    SplitSeconds(ns, seconds, nanos);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&t, &tm), nullptr);

    DateTime value;
    value.FromDatetime64_ns(ns);
    ASSERT_EQ(Fields(value), Fields(FromTm(tm, nanos))) << ns;
    ASSERT_TRUE(value.ValidateDate()) << ns;
    ASSERT_EQ(value.Weekday(), tm.tm_wday) << ns;
    int64_t back = 0;
    value.ToDatetime64_ns(back);
    ASSERT_EQ(back, ns);
  }
}

}  // namespace
}  // namespace IO_Datetimes
