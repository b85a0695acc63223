// The ISO 8601 rule of vorla import's date-time inference: a column whose values are all ISO
// 8601 date-times (the grammar of datetime/iso8601.h), in any mix of fraction lengths, zones and
// offsets, is a DATETIME column of the values' UTC instants. A value without a zone is UTC, as
// the grammar reads it, so zoned and unzoned values mix.
//
// The table's format language has no zone and writes fractions of 3, 6 or 9 digits only. The
// column's format therefore renders the UTC time without a zone designator, which ISO 8601
// reads as the same UTC instant, with the narrowest of those fractions that keeps every
// fraction digit of the input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Vorla {

class IsoDateTimeColumn {
 public:
  // False once a value is not a whole ISO 8601 date-time text.
  bool Add(std::string_view text);
  // Takes in the values `later` has seen, as if they had been added here after this column's.
  void Merge(const IsoDateTimeColumn& later);
  bool Valid() const { return valid_ && seen_; }
  // "yyyy-mm-dd", 'T' when any value separates date and time with 'T' (else a space),
  // "HH:mm:ss", then ".mss", ".uss" or ".nss" when values have fractions (meaningful when Valid).
  std::string Format() const;

 private:
  bool valid_ = true;
  bool seen_ = false;
  bool anyT_ = false;
  uint8_t fractionDigits_ = 0;  // the most fraction digits of any value
};

// Reads an ISO 8601 date-time text into nanoseconds since 1970-01-01 UTC.
bool ReadIsoDateTime(std::string_view text, int64_t& out);

}  // namespace Vorla
