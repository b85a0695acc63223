// Helpers shared by the date-time tests and the date-time fuzz target: build a
// DateTime from its fields, and print the seven value fields so that a mismatch
// reads as a date.
#pragma once

#include <cstdio>
#include <string>

#include "datetime/date_time.h"

namespace IO_Datetimes::testing {

inline DateTime MakeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                             int nanosecond = 0) {
  DateTime value;
  value.year = year;
  value.month = month;
  value.day = day;
  value.hour = hour;
  value.minute = minute;
  value.second = second;
  value.nanosecond = nanosecond;
  return value;
}

// "YYYY-MM-DD hh:mm:ss.nnnnnnnnn" of the seven value fields.
inline std::string Fields(const DateTime& value) {
  char text[128];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%09d", value.year, value.month, value.day,
                value.hour, value.minute, value.second, value.nanosecond);
  return text;
}

}  // namespace IO_Datetimes::testing
