// Column type inference for vorla import (see type_inference.h).
#include "vorla/import/type_inference.h"

#include <climits>

#include "datetime/datetime_parser.h"
#include "table/column_types.h"
#include "table/text_to_number.h"

namespace Vorla {

namespace {

// vorla's number texts: a "+" is taken, and a float beyond the double range is not a number.
constexpr MF::NumberSyntax kStrict{.leadingPlus = true, .refuseOutOfRange = true};

bool SameShape(const IO_Datetimes::DateTimeSpec& a, const IO_Datetimes::DateTimeSpec& b) {
  return a.dateSeparator == b.dateSeparator && a.dateTimeSeparator == b.dateTimeSeparator &&
         a.timeSeparator == b.timeSeparator && a.ampmSeparator == b.ampmSeparator &&
         a.dateFlags == b.dateFlags && a.timeFlags == b.timeFlags;
}

}  // namespace

bool ParseInt32(std::string_view text, int32_t& out) {
  int32_t value = 0;
  if (!MF::ReadNumber(text, value, kStrict) || value == INT32_MIN) return false;
  out = value;
  return true;
}

bool ParseInt64(std::string_view text, int64_t& out) {
  int64_t value = 0;
  if (!MF::ReadNumber(text, value, kStrict) || value == INT64_MIN) return false;
  out = value;
  return true;
}

bool ParseFloat64(std::string_view text, double& out) {
  return MF::ReadNumber(text, out, kStrict);
}

bool DateTimeShape::Add(std::string_view text) {
  if (!valid_) return false;
  IO_Datetimes::DatetimeParser parser;
  int32_t position = 0;
  if (text.empty() || text[0] == ' ' || text.size() > INT32_MAX ||
      !parser.DetectDatetime(text.data(), static_cast<int32_t>(text.size()), position) ||
      static_cast<size_t>(position) != text.size() || (seen_ && !SameShape(shape_, parser.spec))) {
    valid_ = false;
    return false;
  }
  if (!seen_) shape_ = parser.spec;
  seen_ = true;
  // The digit runs of the text are the elements in the shape's order: three date elements,
  // then hour, minute, second (and a fraction, whose width the shape already names).
  const int year = (shape_.dateFlags & IO_Datetimes::DateTimeSpec::df_yearFirst) ? kFirst : kThird;
  int element = 0;
  for (size_t i = 0; i < text.size() && element < kElements;) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (element != year) {
      if (end - i == 1) needsOne_[element] = true;
      if (end - i == 2 && text[i] == '0') needsTwo_[element] = true;
      if (needsOne_[element] && needsTwo_[element]) valid_ = false;
    }
    ++element;
    i = end;
  }
  return valid_;
}

void DateTimeShape::Merge(const DateTimeShape& later) {
  valid_ = valid_ && later.valid_;
  if (!later.seen_) return;
  if (!seen_) {
    shape_ = later.shape_;
    seen_ = true;
  } else if (!SameShape(shape_, later.shape_)) {
    valid_ = false;
  }
  for (int element = 0; element < kElements; ++element) {
    needsOne_[element] = needsOne_[element] || later.needsOne_[element];
    needsTwo_[element] = needsTwo_[element] || later.needsTwo_[element];
    if (needsOne_[element] && needsTwo_[element]) valid_ = false;
  }
}

std::string DateTimeShape::Format() const {
  using Spec = IO_Datetimes::DateTimeSpec;
  Spec spec = shape_;
  const bool yearFirst = spec.dateFlags & Spec::df_yearFirst;
  const bool dayFirst = spec.dateFlags & Spec::df_dayFirst;
  const int first = yearFirst ? kSecond : kFirst;
  const int monthElement = dayFirst ? first + 1 : first;
  const int dayElement = dayFirst ? first : first + 1;
  // An element written only with two-digit values (10 and up) renders the same either way.
  if (!needsOne_[monthElement]) spec.dateFlags |= Spec::df_month2;
  if (!needsOne_[dayElement]) spec.dateFlags |= Spec::df_day2;
  if ((spec.timeFlags & Spec::tf_hour) && !needsOne_[kHour]) spec.timeFlags |= Spec::tf_hour2;
  if ((spec.timeFlags & Spec::tf_minute) && !needsOne_[kMinute]) spec.timeFlags |= Spec::tf_minute2;
  if ((spec.timeFlags & Spec::tf_second) && !needsOne_[kSecondOfMinute]) spec.timeFlags |= Spec::tf_second2;
  return spec.Description();
}

bool ReadDateTime(std::string_view text, const IO_Datetimes::DateTimeSpec& spec, bool exact, int64_t& out) {
  IO_Datetimes::DatetimeParser parser;
  int32_t position = 0;
  if (text.empty() || text[0] == ' ' || text.size() > INT32_MAX ||
      !parser.DetectDatetime(text.data(), static_cast<int32_t>(text.size()), position) ||
      static_cast<size_t>(position) != text.size()) {
    return false;
  }
  if (exact) {
    char rendered[IO_Datetimes::DateTimeSpec::kMaxTextLength];
    if (std::string_view(rendered, spec.DatetimeToChars(parser.value, rendered)) != text) return false;
  }
  parser.value.ToDatetime64_ns(out);
  return true;
}

namespace {

// What one scan of a text says about it as a number, before any conversion.
enum class NumberShape {
  kInt32,    // sign and at most 9 digits: certainly a 32-bit integer
  kInt64,    // sign and 10 to 18 digits: certainly a 64-bit integer
  kDecimal,  // sign, digits, a point and digits, at most 300 bytes: certainly a finite double
  kOther,    // anything else: only a full conversion can tell
};

NumberShape ScanNumber(std::string_view text) {
  size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  const size_t digitsFrom = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  const size_t digits = i - digitsFrom;
  if (digits == 0) return NumberShape::kOther;
  if (i == text.size()) {
    return digits <= 9 ? NumberShape::kInt32 : digits <= 18 ? NumberShape::kInt64 : NumberShape::kOther;
  }
  // Without an exponent and within 300 bytes a decimal lies far inside the double range.
  if (text[i] != '.' || text.size() > 300) return NumberShape::kOther;
  const size_t fractionFrom = ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i == text.size() && i > fractionFrom ? NumberShape::kDecimal : NumberShape::kOther;
}

}  // namespace

void ColumnGuess::Add(std::string_view text) {
  seen_ = true;
  if (number_) {
    // The plain shapes are settled by the scan; the others take the full conversions, each
    // tried only while the narrower ones still hold.
    const NumberShape shape = ScanNumber(text);
    int32_t i32 = 0;
    int64_t i64 = 0;
    double f64 = 0;
    const bool integer = shape == NumberShape::kInt32 || shape == NumberShape::kInt64;
    if (int32_ && shape != NumberShape::kInt32 && (shape == NumberShape::kDecimal || !ParseInt32(text, i32)))
      int32_ = false;
    if (!int32_ && int64_ && !integer && (shape == NumberShape::kDecimal || !ParseInt64(text, i64)))
      int64_ = false;
    if (!int64_ && shape == NumberShape::kOther && !ParseFloat64(text, f64)) number_ = false;
    // A number is never a date-time text, nor the reverse.
    if (number_) {
      datesPossible_ = false;
      isoPossible_ = false;
      return;
    }
  }
  if (datesPossible_ && !dates_.Add(text)) datesPossible_ = false;
  if (isoPossible_ && !iso_.Add(text)) isoPossible_ = false;
}

void ColumnGuess::AddLongText() {
  seen_ = true;
  int32_ = int64_ = number_ = false;
  datesPossible_ = isoPossible_ = false;
}

// Each flag holds while every value so far allows it, so merging is a conjunction. The
// integer flags are only kept up to date while every value is a number, which is also the
// only case in which they are read.
void ColumnGuess::Merge(const ColumnGuess& later) {
  if (!later.seen_) return;
  if (!seen_) {
    *this = later;
    return;
  }
  int32_ = int32_ && later.int32_;
  int64_ = int64_ && later.int64_;
  number_ = number_ && later.number_;
  datesPossible_ = datesPossible_ && later.datesPossible_;
  isoPossible_ = isoPossible_ && later.isoPossible_;
  dates_.Merge(later.dates_);
  iso_.Merge(later.iso_);
}

int32_t ColumnGuess::Type() const {
  if (!seen_) return kTextType;
  if (number_) return int32_ ? 2 : int64_ ? 3 : 5;
  if (ShapedDateTimes() || IsoDateTimes()) return kDateTimeType;
  return kTextType;
}

}  // namespace Vorla
