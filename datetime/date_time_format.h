// A compiled date-time format: Set reads a format text such as
// "yyyy-mm-dd HH:mm:ss.uss" once; DatetimeToString then renders values in it
// and Description writes the format back as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "datetime/date_time.h"

namespace IO_Datetimes {

// A small plain value; the all-zero state is the cleared state.
struct DateTimeSpec {
  // dateFlags bits.
  enum DateFlag : uint8_t {
    df_yearFirst = 0x80,  // year, then month and day
    df_year4 = 0x40,      // "yyyy"
    df_year2 = 0x20,      // "yy"
    df_dayFirst = 0x10,   // the day comes before the month
    df_month = 0x08,
    df_day = 0x04,
    df_month2 = 0x02,  // "mm" (without it "m")
    df_day2 = 0x01,    // "dd" (without it "d")
  };
  // timeFlags bits.
  enum TimeFlag : uint16_t {
    tf_markerUpper = 0x1000,  // "AMPM"
    tf_markerLower = 0x0800,  // "ampm"
    tf_hour2 = 0x0400,        // "HH" or "hh"
    tf_minute2 = 0x0200,      // "mm"
    tf_second2 = 0x0100,      // "ss"
    tf_clock24 = 0x0080,      // "H"; without it the 12-hour "h"
    tf_hour = 0x0040,
    tf_minute = 0x0020,
    tf_second = 0x0010,
    tf_millis = 0x0008,  // ".mss": a fraction is present
    tf_micros = 0x0004,  // with tf_millis: ".uss"
    tf_nanos = 0x0002,   // with tf_millis and tf_micros: ".nss"
  };

  char dateSeparator = 0;      // '-' or '/', 0 for none
  char dateTimeSeparator = 0;  // ' ' or 'T', 0 for none
  char timeSeparator = 0;      // ':', 0 for none
  char ampmSeparator = 0;      // ' ', 0 for none
  uint8_t dateFlags = 0;
  uint16_t timeFlags = 0;
  bool isValid = false;

  // Longest text DatetimeToChars can write, whatever the fields of the value.
  static constexpr size_t kMaxTextLength = 96;

  void Clear() { *this = DateTimeSpec{}; }
  // Compiles `format` (the empty text stands for "yyyy-mm-dd HH:mm:ss.uss");
  // reads exactly format.size() characters. True when the whole text is a
  // valid format. On failure isValid is false and the elements recognised
  // before the fault stay recorded: a date part is kept once complete, and the
  // time elements from hour and minute on, each once complete.
  bool Set(std::string_view format);
  // The format text rebuilt from the fields; Set(text) then Description()
  // gives back `text` for every valid format.
  std::string Description() const;
  // Renders `value` in this format. Looks neither at isValid nor at whether
  // the fields of `value` are in range (they print as numbers, like printf).
  std::string DatetimeToString(const DateTime& value) const;
  // The same text written to `out`, which must hold kMaxTextLength bytes;
  // returns its length. No terminating zero.
  size_t DatetimeToChars(const DateTime& value, char* out) const;

  bool HasDate() const { return (dateFlags & (df_month | df_day)) == (df_month | df_day); }
  bool HasTime() const { return (timeFlags & (tf_hour | tf_minute)) == (tf_hour | tf_minute); }
};

}  // namespace IO_Datetimes
