// Column type inference for vorla import: watches every value of a column and names the
// narrowest column type that holds them all: INT (32-bit integers), BIG INT (64-bit), BIG FLOAT
// (other numbers), DATETIME (date-times of one shape, else ISO 8601 date-times, which the ISO
// rule of iso_datetimes.h converts to UTC) or TEXT. Nulls take part in no decision.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "datetime/date_time_format.h"
#include "vorla/import/iso_datetimes.h"

namespace Vorla {

// Strict number texts: an optional sign, then digits (integers), or a decimal number with an
// optional fraction and exponent, or inf, infinity and nan (any case). Nothing else, no spaces.
// The int32 and int64 minima are the tables' null values and are not integers of those widths.
bool ParseInt32(std::string_view text, int32_t& out);
bool ParseInt64(std::string_view text, int64_t& out);
bool ParseFloat64(std::string_view text, double& out);

// The date-time shape of a column, seen value by value. The shape is the one DatetimeParser
// detects; on top of it each of month, day, hour, minute and second is two-digit when the values
// write it with two digits ("05"), one-digit when they write it with one ("5"); a column that
// does both has no shape.
class DateTimeShape {
 public:
  // False once a value is not a whole date-time text or not of the column's shape.
  bool Add(std::string_view text);
  // Takes in the values `later` has seen, as if they had been added here after this shape's.
  void Merge(const DateTimeShape& later);
  bool Valid() const { return valid_ && seen_; }
  // The format text that renders the values as written (meaningful when Valid).
  std::string Format() const;

 private:
  enum Element { kFirst, kSecond, kThird, kHour, kMinute, kSecondOfMinute, kElements };
  bool valid_ = true;
  bool seen_ = false;
  IO_Datetimes::DateTimeSpec shape_;
  bool needsTwo_[kElements] = {};
  bool needsOne_[kElements] = {};
};

// Reads a date-time text (any shape DatetimeParser detects, the whole text) into nanoseconds
// since 1970-01-01. With `exact`, true only when `spec` renders the value back to exactly `text`.
bool ReadDateTime(std::string_view text, const IO_Datetimes::DateTimeSpec& spec, bool exact, int64_t& out);

// The guess is the same whatever the order of the values, so the values of a column read in
// pieces can be guessed piece by piece and merged.
class ColumnGuess {
 public:
  void Add(std::string_view text);
  // A value too long for any cell: neither a number nor a date-time, whatever its bytes.
  void AddLongText();
  // Takes in the values `later` has seen, as if they had been added here after this guess's.
  void Merge(const ColumnGuess& later);
  // The inferred column type code (2, 3, 5, 20 or 6); TEXT for a column of nulls only.
  int32_t Type() const;
  // For a DATETIME column, the column's format text.
  std::string DateTimeFormat() const { return IsoDateTimes() ? iso_.Format() : dates_.Format(); }
  // True when the column is DATETIME by the ISO rule: its values are not of one shape (or did
  // not render back as written) but all ISO 8601, to be read with ReadIsoDateTime.
  bool IsoDateTimes() const { return !ShapedDateTimes() && isoPossible_ && iso_.Valid(); }
  // Called when the date-times of the column did not render back in the shape's format: the
  // ISO rule decides when it holds, else the column becomes TEXT.
  void RejectDateTimes() { datesPossible_ = false; }

 private:
  bool seen_ = false;
  bool int32_ = true;
  bool int64_ = true;
  bool number_ = true;
  bool datesPossible_ = true;
  bool isoPossible_ = true;
  DateTimeShape dates_;
  IsoDateTimeColumn iso_;

  bool ShapedDateTimes() const { return datesPossible_ && dates_.Valid(); }
};

}  // namespace Vorla
