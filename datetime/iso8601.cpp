// Reading and writing ISO 8601 date-times (see iso8601.h).
#include "datetime/iso8601.h"

#include "datetime/date_time.h"

namespace IO_Datetimes {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;
constexpr int64_t kSecondsPerDay = 86400;
using Zone = Iso8601Shape::Zone;

// A cursor over [at, end); every read checks the end first.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool AtEnd() const { return at_ == end_; }

  // Accepts `c` when it comes next.
  bool Take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  // Exactly `count` digits whose value is at most `max`.
  bool Digits(int count, int32_t max, int32_t& out) {
    if (end_ - at_ < count) return false;
    int32_t value = 0;
    for (int i = 0; i < count; ++i) {
      const unsigned digit = DigitAt(i);
      if (digit > 9) return false;
      value = value * 10 + static_cast<int32_t>(digit);
    }
    if (value > max) return false;
    at_ += count;
    out = value;
    return true;
  }

  // 1 to 9 digits, scaled to nanoseconds; `digits` gets their count.
  bool Fraction(int32_t& nanos, uint8_t& digits) {
    int32_t value = 0;
    int count = 0;
    while (at_ + count != end_ && DigitAt(count) <= 9) {
      if (++count > 9) return false;
      value = value * 10 + static_cast<int32_t>(DigitAt(count - 1));
    }
    if (count == 0) return false;
    for (int i = count; i < 9; ++i) value *= 10;
    at_ += count;
    nanos = value;
    digits = static_cast<uint8_t>(count);
    return true;
  }

 private:
  // The digit `ahead` places on (the caller has checked it lies before the
  // end); above 9 for any other character.
  unsigned DigitAt(int ahead) const { return static_cast<unsigned char>(at_[ahead]) - unsigned{'0'}; }

  const char* at_;
  const char* const end_;
};

// zone: nothing | 'Z' | sign hh ':' mm | sign hhmm. Sets zone and offsetMinutes.
bool ReadZone(Cursor& in, Iso8601Shape& shape) {
  if (in.AtEnd()) {
    shape.zone = Zone::kNone;
    return true;
  }
  if (in.Take('Z')) {
    shape.zone = Zone::kZulu;
    return true;
  }
  int sign;
  if (in.Take('+')) {
    sign = 1;
  } else if (in.Take('-')) {
    sign = -1;
  } else {
    return false;
  }
  int32_t hours;
  int32_t minutes;
  if (!in.Digits(2, 23, hours)) return false;
  shape.zone = in.Take(':') ? Zone::kColonOffset : Zone::kPlainOffset;
  if (!in.Digits(2, 59, minutes)) return false;
  const int32_t total = hours * 60 + minutes;
  if (sign < 0 && total == 0) return false;  // "-00:00" would not render back
  shape.offsetMinutes = static_cast<int16_t>(sign * total);
  return true;
}

// seconds * 10^9 + nanos (0 to 999999999) into `out`; false when it leaves
// int64. Near the lower end the product alone lies below INT64_MIN where the
// sum does not, so a fraction is counted down from the next second instead.
bool SecondsToNanos(int64_t seconds, int64_t nanos, int64_t& out) {
  if (seconds < 0 && nanos > 0) {
    ++seconds;
    nanos -= kNanosPerSecond;
  }
  int64_t whole;
  return !__builtin_mul_overflow(seconds, kNanosPerSecond, &whole) &&
         !__builtin_add_overflow(whole, nanos, &out);
}

// Writes `value` (non-negative) as exactly `count` digits.
char* WriteDigits(char* at, int32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + count;
}

int32_t PowerOfTen(int exponent) {
  int32_t value = 1;
  while (exponent-- > 0) value *= 10;
  return value;
}

}  // namespace

bool Iso8601Shape::IsValid() const {
  if (separator != 'T' && separator != ' ') return false;
  if (fractionDigits > 9 || (!hasSeconds && fractionDigits != 0)) return false;
  switch (zone) {
    case Zone::kNone:
    case Zone::kZulu:
      return offsetMinutes == 0;
    case Zone::kColonOffset:
    case Zone::kPlainOffset:
      return offsetMinutes >= -kMaxOffsetMinutes && offsetMinutes <= kMaxOffsetMinutes;
  }
  return false;
}

bool ParseIso8601(std::string_view text, int64_t& utcNanos, Iso8601Shape& shape) {
  Cursor in(text);
  DateTime local;
  if (!in.Digits(4, 9999, local.year) || !in.Take('-') || !in.Digits(2, 12, local.month) || !in.Take('-') ||
      !in.Digits(2, 31, local.day) || !local.ValidateDate()) {
    return false;
  }
  Iso8601Shape found;
  if (in.Take(' ')) {
    found.separator = ' ';
  } else if (!in.Take('T')) {
    return false;
  }
  if (!in.Digits(2, 23, local.hour) || !in.Take(':') || !in.Digits(2, 59, local.minute)) return false;
  found.hasSeconds = in.Take(':');
  if (found.hasSeconds) {
    if (!in.Digits(2, 59, local.second)) return false;
    if (in.Take('.') && !in.Fraction(local.nanosecond, found.fractionDigits)) return false;
  }
  if (!ReadZone(in, found) || !in.AtEnd()) return false;
  // Whole seconds first: for any four-digit year they are far inside int64.
  const int64_t seconds = DateTime::DaysSinceEpoch(local.year, local.month, local.day) * kSecondsPerDay +
                          local.hour * int64_t{3600} + local.minute * int64_t{60} + local.second -
                          found.offsetMinutes * int64_t{60};
  if (!SecondsToNanos(seconds, local.nanosecond, utcNanos)) return false;
  shape = found;
  return true;
}

size_t FormatIso8601(int64_t utcNanos, const Iso8601Shape& shape, char* out) {
  if (!shape.IsValid()) return 0;
  // The calendar fields step across the day and month themselves, so a local
  // time past either end of the datetime64 range still renders.
  DateTime local;
  local.FromDatetime64_ns(utcNanos);
  if (shape.offsetMinutes != 0) local.ShiftSeconds(shape.offsetMinutes * 60.0);

  char* at = WriteDigits(out, local.year, 4);  // 1677 to 2262 for every int64
  *at++ = '-';
  at = WriteDigits(at, local.month, 2);
  *at++ = '-';
  at = WriteDigits(at, local.day, 2);
  *at++ = shape.separator;
  at = WriteDigits(at, local.hour, 2);
  *at++ = ':';
  at = WriteDigits(at, local.minute, 2);
  if (shape.hasSeconds) {
    *at++ = ':';
    at = WriteDigits(at, local.second, 2);
    if (shape.fractionDigits > 0) {
      *at++ = '.';
      at = WriteDigits(at, local.nanosecond / PowerOfTen(9 - shape.fractionDigits), shape.fractionDigits);
    }
  }
  if (shape.zone == Zone::kZulu) {
    *at++ = 'Z';
  } else if (shape.zone != Zone::kNone) {
    const int32_t offset = shape.offsetMinutes;
    *at++ = offset < 0 ? '-' : '+';
    const int32_t magnitude = offset < 0 ? -offset : offset;
    at = WriteDigits(at, magnitude / 60, 2);
    if (shape.zone == Zone::kColonOffset) *at++ = ':';
    at = WriteDigits(at, magnitude % 60, 2);
  }
  return static_cast<size_t>(at - out);
}

bool FormatIso8601(int64_t utcNanos, const Iso8601Shape& shape, std::string& out) {
  char text[kIso8601MaxLength];
  const size_t length = FormatIso8601(utcNanos, shape, text);
  if (length == 0) return false;
  out.assign(text, length);
  return true;
}

}  // namespace IO_Datetimes
