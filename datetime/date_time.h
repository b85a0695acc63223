// A broken-down calendar date and time of day with nanosecond resolution, and
// its conversions to and from datetime64 nanosecond counts and spreadsheet
// serial day numbers (1900 date system). Proleptic Gregorian, no time zone.
#pragma once

#include <cstdint>
#include <string>

namespace IO_Datetimes {

// A plain value: any combination of fields can be stored, nothing keeps them
// consistent. The first seven fields are the value; the last four are working
// fields that hold the intermediate results of the last conversion between
// calendar fields and a day count, and are never read back.
//
// Arithmetic on out-of-range fields never faults: sums that leave 32 bits
// wrap, so garbage in gives garbage out but no undefined behaviour.
struct DateTime {
  int32_t year = 0;
  int32_t month = 0;       // 1 to 12
  int32_t day = 0;         // 1 to 31
  int32_t hour = 0;        // 0 to 23
  int32_t minute = 0;      // 0 to 59
  int32_t second = 0;      // 0 to 59
  int32_t nanosecond = 0;  // 0 to 999999999
  int32_t era = 0;         // 400-year era
  int32_t dayOfYear = 0;   // day within the year counted from 1 March
  int32_t dayOfEra = 0;    // 0 to 146096
  int32_t yearOfEra = 0;   // 0 to 399

  // Sets the seven value fields to 0; the working fields stay.
  void Clear() { year = month = day = hour = minute = second = nanosecond = 0; }
  // "MM/DD/YYYY hh:mm:ss.uuuuuu" (microseconds).
  std::string ToString() const;
  bool IsLeapYear() const;
  // True when month is 1 to 12 and day exists in that month.
  bool ValidateDate() const;

  // Shifts. A non-finite argument, or one whose whole part does not fit a
  // 32-bit integer, leaves the value unchanged.
  void ShiftSeconds(double seconds);
  void ShiftDays(double days);
  // Keeps `day`, also where the new month is shorter (31 January + 1 month is
  // 31 February, which ValidateDate rejects).
  void ShiftMonths(double months);
  // Keeps `month` and `day` (29 February + 1 year stays 29 February).
  void ShiftYears(double years);

  // Sets all eleven fields; every int64 is accepted (1677-09-21 to 2262-04-11).
  void FromDatetime64_ns(int64_t ns);
  // Writes the nanoseconds since 1970-01-01 and the working fields. Calendar
  // values outside the datetime64 range give a wrapped count, not a fault.
  void ToDatetime64_ns(int64_t& out);
  // 0 = Sunday to 6 = Saturday; time fields are ignored. Fills the working fields.
  int Weekday();

  // Serial 1 is 1900-01-01, 60 the non-existent 1900-02-29, 61 1900-03-01.
  // The time has microsecond resolution. A non-finite serial or one whose
  // whole part does not fit 32 bits leaves the value unchanged.
  void FromExcelTime(double serial);
  void ToExcelTime(double& out) const;

  // Days from 1970-01-01 to a civil date (negative before it). Exact for
  // every int32 year with month 1 to 12 and day 1 to 31; never overflows, so
  // callers can bound an instant before building its nanosecond count.
  static int64_t DaysSinceEpoch(int32_t year, int32_t month, int32_t day);
  // Days of `month`; 0 for a month outside 1 to 12.
  static int DaysInMonth(int month, bool leapYear);
  static double Datetime64ToExcel(int64_t ns);
  // Millisecond resolution. A serial that is not finite or whose count does
  // not fit datetime64 gives INT64_MIN, the table's null value.
  static int64_t ExcelToDatetime64(double serial);

  // Current local date, time fields 0.
  static DateTime Today();
  // Current local date and time to the second, nanosecond 0.
  static DateTime Now();
  // Current system-clock time (UTC) to the nanosecond.
  static DateTime Now_ns();

 private:
  // Day count since 1970-01-01 of the calendar fields; fills the working fields.
  int64_t DaysFromCivil();
  void StepToNextMonth();
  void StepToPreviousMonth();
};

}  // namespace IO_Datetimes
