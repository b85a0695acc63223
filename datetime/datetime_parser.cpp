// Detection and strict parsing of date-time text.
#include "datetime/datetime_parser.h"
#include "datetime/datetime_parser_internal.h"

#include <cstddef>
#include <limits>

namespace IO_Datetimes {

namespace {

using DF = DateTimeSpec::DateFlag;
using TF = DateTimeSpec::TimeFlag;

constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A cursor over [at, end) for one call. Every character it consumes counts as
// accepted, so the position is the distance travelled; the scan fields of
// the last number are kept here and written to the parser once, at the end.
class TextScan {
 public:
  TextScan(const char* at, const char* end) : start_(at), at_(at), end_(end) {}

  bool AtEnd() const { return at_ == end_; }
  size_t Remaining() const { return static_cast<size_t>(end_ - at_); }
  // The character `ahead` places on, 0 past the end (0 is never expected).
  char Peek(size_t ahead = 0) const { return Remaining() > ahead ? at_[ahead] : 0; }
  int32_t LastLength() const { return lastLength_; }
  const char* Here() const { return at_; }
  // True when at least `n` characters remain and the one after them, if any,
  // is no digit: a number that ends at `n` would end there.
  bool NumberEndsAt(size_t n) const { return Remaining() == n || (Remaining() > n && !IsDigit(at_[n])); }

  // Accepts `c` when it comes next.
  bool Take(char c) {
    if (AtEnd() || *at_ != c) return false;
    ++at_;
    return true;
  }
  void TakeSpaces() {
    while (Take(' ')) {
    }
  }
  // Accepts the next `n` characters, which the caller has looked at.
  void Skip(size_t n) { at_ += n; }
  // Accepts the `n` digits that come next as a number the caller has read.
  void TakeDigits(size_t n) { EndNumber(n, DatetimeParser::ScanError::None); }

  // Reads decimal digits as a 32-bit integer from at most `readLimit`
  // characters; a value that does not fit is an error, its digits still
  // consumed. Every element is non-negative, so a leading "-" is no number
  // here (it would otherwise let "-0" through as 0).
  bool Number(int32_t& out, size_t readLimit = kUnlimited) {
    const size_t available = Remaining() < readLimit ? Remaining() : readLimit;
    // Most date and time elements are exactly two digits: read those directly.
    if (available >= 2 && DigitAt(0) <= 9 && DigitAt(1) <= 9 && (available == 2 || DigitAt(2) > 9)) {
      out = static_cast<int32_t>(DigitAt(0) * 10 + DigitAt(1));
      EndNumber(2, DatetimeParser::ScanError::None);
      return true;
    }
    size_t length = 0;
    uint64_t number = 0;  // stops growing once past the int32 range
    constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
    for (; length < available && DigitAt(length) <= 9; ++length) {
      if (number <= kMax) number = number * 10 + DigitAt(length);
    }
    if (length == 0) {
      EndNumber(0, DatetimeParser::ScanError::NoDigits);
      return false;
    }
    if (number > kMax) {
      EndNumber(length, DatetimeParser::ScanError::OutOfRange);
      return false;
    }
    out = static_cast<int32_t>(number);
    EndNumber(length, DatetimeParser::ScanError::None);
    return true;
  }

  // A number of 1 to `maxLength` digits within [min, max].
  bool Element(int32_t& out, int32_t maxLength, int32_t min, int32_t max, size_t readLimit = kUnlimited) {
    return Number(out, readLimit) && lastLength_ <= maxLength && out >= min && out <= max;
  }

  // Digits after the decimal point, scaled to nanoseconds.
  bool Fraction(int32_t& nanos) {
    int32_t number;
    if (!Number(number)) return false;
    int64_t scaled = number;
    for (int32_t d = lastLength_; d < 9; ++d) scaled *= 10;
    for (int32_t d = lastLength_; d > 9 && scaled != 0; --d) scaled /= 10;
    nanos = static_cast<int32_t>(scaled);
    return true;
  }

  // Hands the scan fields of the last number and the position to the caller.
  void Finish(DatetimeParser& parser, int32_t& position) const {
    if (scanEnd_ != nullptr) {
      parser.scanEnd = scanEnd_;
      parser.scanError = scanError_;
      parser.lastLength = lastLength_;
    }
    position = static_cast<int32_t>(at_ - start_);
  }

 private:
  // The value of the digit `ahead` places on (which the caller has checked
  // lies before the end), above 9 for any other character.
  unsigned DigitAt(size_t ahead) const { return static_cast<unsigned char>(at_[ahead]) - unsigned{'0'}; }
  void EndNumber(size_t length, DatetimeParser::ScanError error) {
    at_ += length;
    scanEnd_ = at_;
    scanError_ = error;
    lastLength_ = static_cast<int32_t>(length);
  }

  const char* const start_;
  const char* at_;
  const char* const end_;
  const char* scanEnd_ = nullptr;  // null until a number is read
  DatetimeParser::ScanError scanError_ = DatetimeParser::ScanError::None;
  int32_t lastLength_ = 0;
};

// The fraction kind recorded for a fraction of `digits` digits.
uint16_t FractionFlags(int32_t digits) {
  if (digits <= 3) return TF::tf_millis;
  if (digits <= 6) return TF::tf_millis | TF::tf_micros;
  return TF::tf_millis | TF::tf_micros | TF::tf_nanos;
}

// Skips leading spaces (each adds 1 to position) and checks that at least 6
// characters remain; on success `at` is the first other character.
bool SkipLeadingSpaces(const char*& at, const char* end, int32_t& position) {
  while (at != end && *at == ' ') {
    ++at;
    ++position;
  }
  return end - at >= 6;
}

// Two-digit years: 1 to 49 are 2001 to 2049, 50 to 99 are 1950 to 1999.
int32_t FullYear(int32_t twoDigits) {
  return twoDigits + (twoDigits < 50 ? 2000 : 1900);
}

bool InYearRange(int32_t year) {
  return year >= DatetimeParser::MinYear && year <= DatetimeParser::MaxYear;
}

// Two digits at `p` as their value, or -1 when either is no digit.
int32_t DigitPair(const char* p) {
  const unsigned tens = static_cast<unsigned char>(p[0]) - unsigned{'0'};
  const unsigned ones = static_cast<unsigned char>(p[1]) - unsigned{'0'};
  return tens <= 9 && ones <= 9 ? static_cast<int32_t>(tens * 10 + ones) : -1;
}

// Records month and day, read in the order `dayFirst` says.
void SetMonthAndDay(DateTime& value, DateTimeSpec& spec, int32_t month, int32_t day, bool dayFirst) {
  value.month = month;
  value.day = day;
  spec.dateFlags |= DF::df_month | DF::df_day | (dayFirst ? DF::df_dayFirst : 0);
}

// The two shapes written most often, "yyyy-mm-dd" (or with "/") and
// " HH:mm:ss" (or "THH:mm:ss"), have every number exactly as wide as shown, so
// they are checked and read at fixed offsets. Each fixed reader either accepts
// its whole shape, leaving the parser exactly as the general reader would,
// or changes nothing and leaves the text to the general reader; it rejects
// whatever it is unsure of, failures included, so the general reader alone
// decides those.
bool DetectFixedDate(TextScan& in, DateTime& value, DateTimeSpec& spec) {
  if (!in.NumberEndsAt(10)) return false;
  const char* p = in.Here();
  const char separator = p[4];
  const int32_t century = DigitPair(p), yearInCentury = DigitPair(p + 2);
  const int32_t second = DigitPair(p + 5), third = DigitPair(p + 8);
  if ((century | yearInCentury | second | third) < 0 || (separator != '-' && separator != '/') ||
      p[7] != separator)
    return false;
  const int32_t year = century * 100 + yearInCentury;
  // A second element above 12 can only be the day.
  const bool dayFirst = second > 12;
  const int32_t month = dayFirst ? third : second, day = dayFirst ? second : third;
  if (!InYearRange(year) || month < 1 || month > 12 || day < 1 || day > 31) return false;
  value.year = year;
  SetMonthAndDay(value, spec, month, day, dayFirst);
  spec.dateFlags |= DF::df_yearFirst | DF::df_year4;
  spec.dateSeparator = separator;
  in.Skip(8);
  in.TakeDigits(2);
  return true;
}

// Date: yyyy S (m S d | d S m), or (m S d | d S m) S (yy | yyyy).
bool DetectDate(TextScan& in, DateTime& value, DateTimeSpec& spec) {
  int32_t first;
  if (!in.Number(first) || first < 1) return false;
  // The month or day `leading` was read; the other one follows `separator`.
  const auto monthThenDay = [&](int32_t leading, char separator) {
    if (leading <= 12) {
      value.month = leading;
      spec.dateFlags |= DF::df_month;
      if (!in.Take(separator) || !in.Element(value.day, 2, 1, 31)) return false;
      spec.dateFlags |= DF::df_day;
      return true;
    }
    if (leading <= 31) {
      value.day = leading;
      spec.dateFlags |= DF::df_day | DF::df_dayFirst;
      if (!in.Take(separator) || !in.Element(value.month, 2, 1, 12)) return false;
      spec.dateFlags |= DF::df_month;
      return true;
    }
    return false;
  };
  const char separator = in.Peek();
  if (in.LastLength() == 4) {
    if (!InYearRange(first)) return false;
    value.year = first;
    spec.dateFlags |= DF::df_yearFirst | DF::df_year4;
    if ((separator != '-' && separator != '/') || !in.Take(separator)) return false;
    spec.dateSeparator = separator;
    int32_t second;
    return in.Element(second, 2, 1, 31) && monthThenDay(second, separator);
  }
  if (in.LastLength() != 1 && in.LastLength() != 2) return false;
  if (separator != '-' && separator != '/') return false;
  spec.dateSeparator = separator;
  if (!monthThenDay(first, separator)) return false;
  int32_t year;
  if (!in.Take(separator) || !in.Number(year) || year < 1) return false;
  if (in.LastLength() == 2) {
    value.year = FullYear(year);
    spec.dateFlags |= DF::df_year2;
  } else if (in.LastLength() == 4 && InYearRange(year)) {
    value.year = year;
    spec.dateFlags |= DF::df_year4;
  } else {
    return false;
  }
  return true;
}

// The date-time separator when a time follows the date: " ", or "T" after a
// date with "-" and a four-digit year, followed by a digit; 0 when no time
// follows.
char TimeAhead(const TextScan& in, const DateTimeSpec& spec) {
  if (!IsDigit(in.Peek(1))) return 0;
  const char c = in.Peek();
  if (c == ' ') return ' ';
  if (c == 'T' && spec.dateSeparator == '-' && (spec.dateFlags & DF::df_year4)) return 'T';
  return 0;
}

// Records hour and minute on the 24-hour clock, with their separators.
void SetHourAndMinute(DateTime& value, DateTimeSpec& spec, int32_t hour, int32_t minute, char separator) {
  value.hour = hour;
  value.minute = minute;
  spec.dateTimeSeparator = separator;
  spec.timeSeparator = ':';
  spec.timeFlags |= TF::tf_hour | TF::tf_clock24 | TF::tf_minute;
}

// " HH:mm:ss" or "THH:mm:ss" at fixed offsets; see DetectFixedDate.
bool DetectFixedTime(TextScan& in, DateTime& value, DateTimeSpec& spec) {
  if (!in.NumberEndsAt(9)) return false;
  const char separator = TimeAhead(in, spec);
  const char* p = in.Here();
  const int32_t hour = DigitPair(p + 1), minute = DigitPair(p + 4), second = DigitPair(p + 7);
  if (separator == 0 || p[3] != ':' || p[6] != ':' || (hour | minute | second) < 0 || hour > 23 ||
      minute > 59 || second > 59)
    return false;
  SetHourAndMinute(value, spec, hour, minute, separator);
  value.second = second;
  spec.timeFlags |= TF::tf_second;
  in.Skip(7);
  in.TakeDigits(2);
  return true;
}

// H ":" m after `separator`, each of one or two digits.
bool DetectClock(TextScan& in, DateTime& value, DateTimeSpec& spec, char separator) {
  spec.dateTimeSeparator = separator;
  in.Take(separator);
  if (!in.Element(value.hour, 2, 0, 23)) return false;
  spec.timeFlags |= TF::tf_hour | TF::tf_clock24;
  if (!in.Take(':')) return false;
  spec.timeSeparator = ':';
  if (!in.Element(value.minute, 2, 0, 59)) return false;
  spec.timeFlags |= TF::tf_minute;
  return true;
}

// After the last time element: [" "] ("am" | "pm" | "AM" | "PM"), which
// sets the 12-hour clock; anything else is ignored.
bool DetectMarker(TextScan& in, DateTime& value, DateTimeSpec& spec) {
  if (in.AtEnd()) return true;
  if (in.Peek() == ' ') {
    if (in.Remaining() == 1 || in.Peek(1) == ' ') {
      in.TakeSpaces();
      return true;
    }
    in.Take(' ');
    spec.ampmSeparator = ' ';
  }
  const char letter = in.Peek();
  const bool lower = (letter == 'a' || letter == 'p') && in.Peek(1) == 'm';
  const bool upper = (letter == 'A' || letter == 'P') && in.Peek(1) == 'M';
  if (!lower && !upper) {
    spec.ampmSeparator = 0;
    return true;
  }
  in.Skip(2);
  if (letter == 'a' || letter == 'A') {
    // 12 AM is midnight; 0 AM is read as midnight too.
    if (value.hour > 12) return false;
    if (value.hour == 12) value.hour = 0;
  } else {
    if (value.hour > 12) return false;
    if (value.hour < 12) value.hour += 12;
  }
  spec.timeFlags = static_cast<uint16_t>((spec.timeFlags & ~TF::tf_clock24) |
                                         (lower ? TF::tf_markerLower : TF::tf_markerUpper));
  return true;
}

// After the second: ["." [fraction]], then the marker.
bool DetectFractionAndMarker(TextScan& in, DateTime& value, DateTimeSpec& spec) {
  if (in.Take('.')) {
    if (in.AtEnd()) return true;
    if (!in.Fraction(value.nanosecond)) return false;
    spec.timeFlags |= FractionFlags(in.LastLength());
  }
  return DetectMarker(in, value, spec);
}

// After the minute: [":" [s ["." [fraction]]]], then the marker.
bool DetectSecondsAndMarker(TextScan& in, DateTime& value, DateTimeSpec& spec) {
  if (!in.Take(':')) return DetectMarker(in, value, spec);
  if (in.AtEnd()) return true;
  if (!in.Element(value.second, 2, 0, 59)) return false;
  spec.timeFlags |= TF::tf_second;
  return DetectFractionAndMarker(in, value, spec);
}

// DetectDatetime from the first character that is not a space; `fixedShapes`
// lets the fixed-offset readers go first.
bool Detect(TextScan& in, DateTime& value, DateTimeSpec& spec, bool fixedShapes) {
  if (!(fixedShapes && DetectFixedDate(in, value, spec)) && !DetectDate(in, value, spec)) return false;
  // What follows the date: a time, trailing spaces, or text that is ignored.
  if (fixedShapes && DetectFixedTime(in, value, spec)) return DetectFractionAndMarker(in, value, spec);
  const char separator = TimeAhead(in, spec);
  if (separator == 0) {
    in.TakeSpaces();
    return true;
  }
  return DetectClock(in, value, spec, separator) && DetectSecondsAndMarker(in, value, spec);
}

// ParseToDatetime from the first character that is not a space.
bool Parse(TextScan& in, DateTime& value, const DateTimeSpec& spec) {
  // An element written right against the next number (no separator between)
  // is read with at most its own width of digits, so "20240105" splits as
  // "yyyymmdd" says; elsewhere all digits are read and the width checked.
  const auto limit = [](bool separated, size_t width) { return separated ? kUnlimited : width; };
  const bool hasTime = spec.HasTime();

  if (spec.HasDate()) {
    enum class Part { Year, Month, Day };
    const bool yearFirst = spec.dateFlags & DF::df_yearFirst;
    const bool hasYear = spec.dateFlags & (DF::df_year4 | DF::df_year2);
    const bool dayFirst = spec.dateFlags & DF::df_dayFirst;
    Part parts[3];
    int count = 0;
    if (yearFirst) parts[count++] = Part::Year;
    parts[count++] = dayFirst ? Part::Day : Part::Month;
    parts[count++] = dayFirst ? Part::Month : Part::Day;
    if (!yearFirst && hasYear) parts[count++] = Part::Year;

    for (int i = 0; i < count; ++i) {
      if (i > 0 && spec.dateSeparator != 0 && !in.Take(spec.dateSeparator)) return false;
      // What comes after this element: the next date element, or the hour.
      const bool separated =
          i + 1 < count ? spec.dateSeparator != 0 : !hasTime || spec.dateTimeSeparator != 0;
      switch (parts[i]) {
        case Part::Year: {
          const bool four = spec.dateFlags & DF::df_year4;
          int32_t year;
          if (!in.Number(year, limit(separated, four ? 4 : 2)) || year < 1) return false;
          if (in.LastLength() == 2 && (spec.dateFlags & DF::df_year2)) {
            value.year = FullYear(year);
          } else if (in.LastLength() == 4 && four && InYearRange(year)) {
            value.year = year;
          } else {
            return false;
          }
          break;
        }
        case Part::Month:
          if (!in.Element(value.month, 2, 1, 12, limit(separated, 2))) return false;
          if ((spec.dateFlags & DF::df_month2) && in.LastLength() != 2) return false;
          break;
        case Part::Day:
          if (!in.Element(value.day, 2, 1, 31, limit(separated, 2))) return false;
          if ((spec.dateFlags & DF::df_day2) && in.LastLength() != 2) return false;
          break;
      }
    }
    if (!value.ValidateDate()) return false;
  }
  if (!hasTime) return true;

  const uint16_t flags = spec.timeFlags;
  const bool timeSeparated = spec.timeSeparator != 0;
  // One time element: its width rule and range; `then` says whether a
  // separator or nothing follows (else the next element follows directly).
  const auto element = [&](int32_t& field, uint16_t twoDigitFlag, int32_t min, int32_t max, bool then) {
    if (!in.Element(field, 2, min, max, limit(then, 2))) return false;
    return !(flags & twoDigitFlag) || in.LastLength() == 2;
  };
  if (spec.dateTimeSeparator != 0 && !in.Take(spec.dateTimeSeparator)) return false;
  const bool clock24 = flags & TF::tf_clock24;
  if (!element(value.hour, TF::tf_hour2, clock24 ? 0 : 1, clock24 ? 23 : 12, timeSeparated)) return false;
  if (timeSeparated && !in.Take(spec.timeSeparator)) return false;
  const bool hasSecond = flags & TF::tf_second;
  if (!element(value.minute, TF::tf_minute2, 0, 59, !hasSecond || timeSeparated)) return false;
  if (hasSecond) {
    if (timeSeparated && !in.Take(spec.timeSeparator)) return false;
    if (!element(value.second, TF::tf_second2, 0, 59, true)) return false;
  }
  if (flags & TF::tf_millis) {
    if (!in.Take('.') || !in.Fraction(value.nanosecond)) return false;
  }
  if (flags & (TF::tf_markerUpper | TF::tf_markerLower)) {
    if (spec.ampmSeparator != 0 && !in.Take(spec.ampmSeparator)) return false;
    const bool upper = flags & TF::tf_markerUpper;
    const char am = upper ? 'A' : 'a';
    const char pm = upper ? 'P' : 'p';
    const bool isPm = in.Peek() == pm;
    if (!in.Take(am) && !in.Take(pm)) return false;
    in.Take(upper ? 'M' : 'm');
    if (isPm) {
      if (value.hour > 12) return false;
      if (value.hour < 12) value.hour += 12;
    } else if (value.hour == 12) {
      value.hour = 0;
    }
  }
  return true;
}

// DetectDatetime, with or without the fixed-offset readers.
bool RunDetect(DatetimeParser& parser, const char* text, int32_t length, int32_t& position,
               bool fixedShapes) {
  const char* at = text;
  const char* end = text + (length > 0 ? length : 0);
  if (!SkipLeadingSpaces(at, end, position)) return false;
  parser.value.Clear();
  parser.spec.Clear();
  TextScan in(at, end);
  const bool found = Detect(in, parser.value, parser.spec, fixedShapes);
  in.Finish(parser, position);
  return found;
}

}  // namespace

// Flattened so that the scan cursor lives in registers through the whole
// parse; table loading runs every date-time cell through here.
[[gnu::flatten]] bool DatetimeParser::DetectDatetime(const char* text, int32_t length, int32_t& position) {
  return RunDetect(*this, text, length, position, true);
}

bool internal::DetectDatetimeGeneral(DatetimeParser& parser, const char* text, int32_t length,
                                     int32_t& position) {
  return RunDetect(parser, text, length, position, false);
}

[[gnu::flatten]] bool DatetimeParser::ParseToDatetime(const char* text, int32_t length, int32_t& position) {
  const char* at = text;
  const char* end = text + (length > 0 ? length : 0);
  if (!SkipLeadingSpaces(at, end, position)) return false;
  value.Clear();
  TextScan in(at, end);
  const bool parsed = Parse(in, value, spec);
  in.Finish(*this, position);
  return parsed;
}

}  // namespace IO_Datetimes
