// Calendar arithmetic of DateTime: civil date <-> day count (Hinnant), serial
// day numbers (Fliegel and Van Flandern), shifts, and the system clock.
#include "datetime/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace IO_Datetimes {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDaysPerEra = 146097;          // days in 400 Gregorian years
constexpr int64_t kEpochFromMarch0000 = 719468;  // 1970-01-01 counted from 0000-03-01

// Stores a 64-bit intermediate into a 32-bit field. In range this is exact;
// out of range it wraps (well defined), so garbage fields never overflow.
int32_t Narrow(int64_t v) {
  return static_cast<int32_t>(v);
}

// Splits x into a whole part truncated toward zero and the fraction with the
// sign of x. False when x is not finite or the whole part does not fit 32 bits.
bool SplitWhole(double x, int32_t& whole, double& fraction) {
  if (!std::isfinite(x)) return false;
  const double w = std::trunc(x);
  if (w < std::numeric_limits<int32_t>::min() || w > std::numeric_limits<int32_t>::max()) return false;
  whole = static_cast<int32_t>(w);
  fraction = x - w;
  return true;
}

}  // namespace

std::string DateTime::ToString() const {
  char text[96];
  const int n = std::snprintf(text, sizeof text, "%02i/%02i/%04i %02i:%02i:%02i.%06i", month, day, year, hour,
                              minute, second, nanosecond / 1000);
  return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

bool DateTime::IsLeapYear() const {
  return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

int DateTime::DaysInMonth(int month, bool leapYear) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leapYear ? 29 : kDays[month - 1];
}

bool DateTime::ValidateDate() const {
  if (month < 1 || month > 12) return false;
  return day >= 1 && day <= DaysInMonth(month, IsLeapYear());
}

// Month stepping of ShiftDays. For months 1 to 12 these are the plain calendar
// steps. A month number outside 1 to 12 has length 0 and steps straight into
// the calendar: the month after 0 or less is January of the same year, the one
// after 12 or more January of the next year; the month before 1 or less is
// December of the previous year, the one before 13 or more December of the
// same year. So a walk through invalid months ends after one step.
void DateTime::StepToNextMonth() {
  if (month >= 1 && month < 12) {
    ++month;
    return;
  }
  if (month >= 12) year = Narrow(int64_t{year} + 1);
  month = 1;
}

void DateTime::StepToPreviousMonth() {
  if (month > 1 && month <= 12) {
    --month;
    return;
  }
  if (month <= 1) year = Narrow(int64_t{year} - 1);
  month = 12;
}

void DateTime::ShiftSeconds(double seconds) {
  int32_t whole;
  double fraction;
  if (!SplitWhole(seconds, whole, fraction)) return;
  const auto setTimeOfDay = [this](int64_t t) {
    const int64_t r = t % kSecondsPerDay;
    hour = Narrow(r / 3600);
    minute = Narrow(r / 60 % 60);
    second = Narrow(r % 60);
  };
  const int64_t timeOfDay = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  if (whole > 0) {
    if (whole >= kSecondsPerDay) ShiftDays(static_cast<double>(whole / kSecondsPerDay));
    const int64_t t = timeOfDay + whole % kSecondsPerDay;
    if (t > kSecondsPerDay - 1) ShiftDays(1);
    setTimeOfDay(t);
  } else if (whole < 0) {
    if (whole <= -kSecondsPerDay) ShiftDays(static_cast<double>(whole / kSecondsPerDay));
    int64_t t = timeOfDay - (-int64_t{whole}) % kSecondsPerDay;
    if (t < 0) {
      ShiftDays(-1);
      t += kSecondsPerDay;
    }
    setTimeOfDay(t);
  }
  if (fraction != 0) {
    int64_t ns = int64_t{nanosecond} + static_cast<int64_t>(fraction * 1e9);
    if (ns < 0) {
      ShiftSeconds(-1);
      ns += kNanosPerSecond;
    } else if (ns > kNanosPerSecond - 1) {
      ShiftSeconds(1);
      ns -= kNanosPerSecond;
    }
    nanosecond = Narrow(ns);
  }
}

// Walks month by month. On a valid date whole 400-year cycles are taken in one
// step (146097 days move a date by exactly 400 years), which keeps the walk
// short for any 32-bit count and gives the same result.
void DateTime::ShiftDays(double days) {
  int32_t whole;
  double fraction;
  if (!SplitWhole(days, whole, fraction)) return;
  if (whole > 0) {
    int64_t n = whole;
    while (n > 0) {
      if (n >= kDaysPerEra && ValidateDate()) {
        year = Narrow(year + 400 * (n / kDaysPerEra));
        n %= kDaysPerEra;
        continue;
      }
      const int64_t toNextMonth = int64_t{DaysInMonth(month, IsLeapYear())} - day + 1;
      if (n < toNextMonth) {
        day = Narrow(day + n);
        break;
      }
      StepToNextMonth();
      day = 1;
      n -= toNextMonth;
    }
  } else if (whole < 0) {
    int64_t m = -int64_t{whole};
    while (m > 0) {
      if (m >= kDaysPerEra && ValidateDate()) {
        year = Narrow(year - 400 * (m / kDaysPerEra));
        m %= kDaysPerEra;
        continue;
      }
      if (day > m) {
        day = Narrow(day - m);
        break;
      }
      m -= day;
      StepToPreviousMonth();
      day = DaysInMonth(month, IsLeapYear());
    }
  }
  if (fraction != 0) ShiftSeconds(fraction * static_cast<double>(kSecondsPerDay));
}

void DateTime::ShiftMonths(double months) {
  int32_t whole;
  double fraction;
  if (!SplitWhole(months, whole, fraction)) return;
  if (whole > 0) {
    year = Narrow(int64_t{year} + whole / 12);
    int64_t m = int64_t{month} + whole % 12;
    if (m > 12) {
      m -= 12;
      year = Narrow(int64_t{year} + 1);
    }
    month = Narrow(m);
  } else if (whole < 0) {
    const int64_t back = -int64_t{whole};
    year = Narrow(year - back / 12);
    int64_t m = int64_t{month} - back % 12;
    if (m <= 0) {
      m += 12;
      year = Narrow(int64_t{year} - 1);
    }
    month = Narrow(m);
  }
  if (fraction != 0) ShiftDays(fraction * DaysInMonth(month, IsLeapYear()));
}

void DateTime::ShiftYears(double years) {
  int32_t whole;
  double fraction;
  if (!SplitWhole(years, whole, fraction)) return;
  year = Narrow(int64_t{year} + whole);
  if (fraction != 0) ShiftDays(fraction * (IsLeapYear() ? 366 : 365));
}

void DateTime::FromDatetime64_ns(int64_t ns) {
  // Floor division throughout, written so that INT64_MIN does not overflow.
  int64_t seconds = ns / kNanosPerSecond;
  int64_t rest = ns % kNanosPerSecond;
  if (rest < 0) {
    rest += kNanosPerSecond;
    --seconds;
  }
  nanosecond = Narrow(rest);
  int64_t days = seconds / kSecondsPerDay;
  int64_t timeOfDay = seconds % kSecondsPerDay;
  if (timeOfDay < 0) {
    timeOfDay += kSecondsPerDay;
    --days;
  }
  // From here every quantity is non-negative and below 2^32 (int64 nanoseconds span less than
  // 300 years either side of 1970): unsigned 32-bit division by a constant is a cheaper
  // multiplication than the signed 64-bit one.
  const auto daySecond = static_cast<uint32_t>(timeOfDay);
  hour = static_cast<int32_t>(daySecond / 3600);
  minute = static_cast<int32_t>(daySecond / 60 % 60);
  second = static_cast<int32_t>(daySecond % 60);

  // Civil date from the day count; z is non-negative for every int64 input.
  const auto z = static_cast<uint32_t>(days + kEpochFromMarch0000);
  const uint32_t e = z / kDaysPerEra;
  const auto doe = static_cast<uint32_t>(z - e * kDaysPerEra);
  const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint32_t mp = (5 * doy + 2) / 153;
  era = static_cast<int32_t>(e);
  dayOfEra = static_cast<int32_t>(doe);
  yearOfEra = static_cast<int32_t>(yoe);
  dayOfYear = static_cast<int32_t>(doy);
  day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int32_t>(yoe + 400 * e + (month <= 2 ? 1 : 0));
}

namespace {

// Hinnant's day count of a civil date with its intermediate results, which
// DateTime keeps in its working fields.
struct CivilDayCount {
  int64_t era;
  int64_t yearOfEra;
  int64_t dayOfYear;
  int64_t dayOfEra;
  int64_t days;  // since 1970-01-01
};

CivilDayCount CountCivilDays(int64_t year, int64_t month, int64_t day) {
  // Years start on 1 March so that the leap day ends the year.
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t e = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - 400 * e;
  const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
  return {e, yoe, doy, doe, kDaysPerEra * e + doe - kEpochFromMarch0000};
}

}  // namespace

int64_t DateTime::DaysSinceEpoch(int32_t year, int32_t month, int32_t day) {
  return CountCivilDays(year, month, day).days;
}

int64_t DateTime::DaysFromCivil() {
  const CivilDayCount count = CountCivilDays(year, month, day);
  era = Narrow(count.era);
  yearOfEra = Narrow(count.yearOfEra);
  dayOfYear = Narrow(count.dayOfYear);
  dayOfEra = Narrow(count.dayOfEra);
  return count.days;
}

void DateTime::ToDatetime64_ns(int64_t& out) {
  const int64_t days = DaysFromCivil();
  // Unsigned arithmetic: the intermediate seconds * 10^9 of the earliest
  // datetime64 values lies below INT64_MIN even though the sum does not, and
  // values outside the range wrap instead of overflowing.
  const uint64_t seconds =
      static_cast<uint64_t>(days) * kSecondsPerDay + static_cast<uint64_t>(int64_t{hour} * 3600) +
      static_cast<uint64_t>(int64_t{minute} * 60) + static_cast<uint64_t>(int64_t{second});
  out = static_cast<int64_t>(seconds * kNanosPerSecond + static_cast<uint64_t>(int64_t{nanosecond}));
}

int DateTime::Weekday() {
  const int64_t days = DaysFromCivil();
  return static_cast<int>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
}

void DateTime::FromExcelTime(double serial) {
  int32_t n;
  double fraction;
  if (!SplitWhole(serial, n, fraction)) return;
  if (n == 60) {
    // The 29 February 1900 that the serial numbering assumes.
    year = 1900;
    month = 2;
    day = 29;
  } else {
    // Julian day number n + 2415019 (one more below 60) to Gregorian date.
    int64_t l = int64_t{n} + 2483588 + (n < 60 ? 1 : 0);
    const int64_t q = 4 * l / 146097;
    l = l - (146097 * q + 3) / 4;
    const int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const int64_t j = 80 * l / 2447;
    day = Narrow(l - 2447 * j / 80);
    const int64_t k = j / 11;
    month = Narrow(j + 2 - 12 * k);
    year = Narrow(100 * (q - 49) + i + k);
  }
  // The fraction sets the time also for serial 60.
  const double h = fraction * 24;
  hour = static_cast<int32_t>(h);
  const double m = (h - hour) * 60;
  minute = static_cast<int32_t>(m);
  const double s = (m - minute) * 60;
  second = static_cast<int32_t>(s);
  const double u = (s - second) * 1e6;
  const int32_t micros = static_cast<int32_t>(u);
  if (micros != 999999) {
    nanosecond = micros * 1000;
  } else if (u - 999999 > 0.5) {
    // Round up to the next whole second; the hour is not carried into the date.
    nanosecond = 0;
    if (++second == 60) {
      second = 0;
      if (++minute == 60) {
        minute = 0;
        ++hour;
      }
    }
  } else {
    nanosecond = 999999000;
  }
}

void DateTime::ToExcelTime(double& out) const {
  const int64_t y = year;
  const int64_t m = month;
  const int64_t d = (m - 14) / 12;
  const int64_t julianDay =
      1461 * (y + 4800 + d) / 4 + 367 * (m - 2 - 12 * d) / 12 - 3 * ((y + 4900 + d) / 100) / 4 + day - 32075;
  int64_t serial = julianDay - 2415019;
  if (serial < 61) --serial;  // serials before 1900-03-01 do not count the phantom 29 February
  const int64_t micros =
      int64_t{hour} * 3600000000 + int64_t{minute} * 60000000 + int64_t{second} * 1000000 + nanosecond / 1000;
  const double fraction = std::floor(static_cast<double>(micros) / 86400000000.0 * 1e11 + 0.5) / 1e11;
  out = static_cast<double>(serial) + fraction;
}

double DateTime::Datetime64ToExcel(int64_t ns) {
  double x = static_cast<double>(ns) / 86400000000000.0;
  x = x + 1;
  x = x + 25567;
  if (x >= 60) x += 1;
  return x;
}

int64_t DateTime::ExcelToDatetime64(double serial) {
  constexpr int64_t kNull = std::numeric_limits<int64_t>::min();
  if (!std::isfinite(serial)) return kNull;
  if (serial >= 60) serial -= 1;
  const double whole = std::trunc(serial);
  const double fraction = serial - whole;
  // Screen in floating point first so that the integer conversions below are
  // in range; the exact bound is checked on the integer milliseconds.
  if (std::fabs(whole) > 1e9) return kNull;
  const int64_t millis =
      static_cast<int64_t>(whole - 1) * 86400000 + static_cast<int64_t>(fraction * 86400000) - 2208988800000;
  constexpr int64_t kNanosPerMilli = 1000000;
  if (millis > std::numeric_limits<int64_t>::max() / kNanosPerMilli ||
      millis < std::numeric_limits<int64_t>::min() / kNanosPerMilli)
    return kNull;
  return millis * kNanosPerMilli;
}

namespace {

// The current local date, and the time of day to the second when `withTime`;
// the value stays cleared when the local time cannot be had.
DateTime LocalNow(bool withTime) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  DateTime value;
  if (localtime_r(&now, &local) == nullptr) return value;
  value.year = local.tm_year + 1900;
  value.month = local.tm_mon + 1;
  value.day = local.tm_mday;
  if (withTime) {
    value.hour = local.tm_hour;
    value.minute = local.tm_min;
    value.second = local.tm_sec;
  }
  return value;
}

}  // namespace

DateTime DateTime::Today() {
  return LocalNow(false);
}

DateTime DateTime::Now() {
  return LocalNow(true);
}

DateTime DateTime::Now_ns() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  DateTime value;
  value.FromDatetime64_ns(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
  return value;
}

}  // namespace IO_Datetimes
