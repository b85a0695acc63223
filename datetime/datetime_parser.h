// Turns date-time text into a DateTime: DetectDatetime recognises a family of
// common shapes and records the shape it found; ParseToDatetime reads text
// strictly in the shape held in `spec`.
#pragma once

#include <cstdint>

#include "datetime/date_time.h"
#include "datetime/date_time_format.h"

namespace IO_Datetimes {

// Both operations read the text through a pointer and a length and never look
// past the length; the end of the text matches no expected character. On
// false, `value` holds whatever had been read and must not be used.
struct DatetimeParser {
  enum class ScanError : uint8_t { None, NoDigits, OutOfRange };

  // The inclusive range of four-digit years either operation accepts; it keeps
  // every accepted date inside the datetime64 range.
  static constexpr int32_t MinYear = 1678;
  static constexpr int32_t MaxYear = 2262;

  DateTime value;
  DateTimeSpec spec;              // shape found by DetectDatetime, or followed by ParseToDatetime
  const char* scanEnd = nullptr;  // where the last number read ended
  ScanError scanError = ScanError::None;
  int32_t lastLength = 0;  // characters of the last number read

  // Leading spaces add to `position`; from the first other character on it
  // counts the characters accepted. True when a date (and perhaps a time) was
  // found; `value` and `spec` then hold it. A negative length reads nothing.
  bool DetectDatetime(const char* text, int32_t length, int32_t& position);
  // Same arguments; true when the text follows `spec`, which is kept.
  bool ParseToDatetime(const char* text, int32_t length, int32_t& position);
};

}  // namespace IO_Datetimes
