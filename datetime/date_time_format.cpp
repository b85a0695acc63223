// Compiling date-time format texts, rendering values in them, and writing
// them back as text.
#include "datetime/date_time_format.h"

#include <algorithm>
#include <cstring>

namespace IO_Datetimes {

namespace {

using DF = DateTimeSpec::DateFlag;
using TF = DateTimeSpec::TimeFlag;

constexpr std::string_view kDefaultFormat = "yyyy-mm-dd HH:mm:ss.uss";

// Left-to-right reader over a format text; never looks past its end.
class FormatReader {
 public:
  explicit FormatReader(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  // The next character, 0 at the end.
  char Peek() const { return AtEnd() ? 0 : text_[pos_]; }
  // Consumes `c` when it comes next.
  bool Take(char c) {
    if (AtEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // Consumes the run of `c` that comes next and returns its length.
  size_t Run(char c) {
    const size_t start = pos_;
    while (!AtEnd() && text_[pos_] == c) ++pos_;
    return pos_ - start;
  }
  // True, having consumed it, when `word` is exactly the rest of the text.
  bool TakeRest(std::string_view word) {
    if (text_.substr(pos_) != word) return false;
    pos_ = text_.size();
    return true;
  }
  // Consumes `word` when it comes next.
  bool TakeWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Compiles one format text into a spec; each Read* records what it recognised.
class FormatCompiler {
 public:
  FormatCompiler(DateTimeSpec& spec, std::string_view text) : spec_(spec), in_(text) {}

  bool Compile() {
    bool timeAllowed = false;
    if (!ReadDatePart(timeAllowed)) return false;
    if (in_.AtEnd()) return true;
    return timeAllowed && ReadTimePart();
  }

 private:
  // "yyyy" or "yy".
  bool ReadYear() {
    const size_t n = in_.Run('y');
    if (n != 2 && n != 4) return false;
    spec_.dateFlags |= n == 4 ? DateTimeSpec::df_year4 : DateTimeSpec::df_year2;
    return true;
  }
  // "mm"/"m" or "dd"/"d", whichever comes next.
  bool ReadMonthOrDay(bool& wasDay) {
    const char letter = in_.Peek();
    if (letter != 'm' && letter != 'd') return false;
    const size_t n = in_.Run(letter);
    if (n > 2) return false;
    wasDay = letter == 'd';
    if (wasDay) {
      spec_.dateFlags |= DateTimeSpec::df_day | (n == 2 ? DateTimeSpec::df_day2 : 0);
    } else {
      spec_.dateFlags |= DateTimeSpec::df_month | (n == 2 ? DateTimeSpec::df_month2 : 0);
    }
    return true;
  }
  // The other one of month and day than `firstWasDay`.
  bool ReadOtherOfMonthAndDay(bool firstWasDay) {
    bool wasDay;
    return in_.Peek() == (firstWasDay ? 'm' : 'd') && ReadMonthOrDay(wasDay);
  }
  // The separator between the first two date elements, which fixes the rest.
  void ReadFirstSeparator() {
    if (in_.Take('-')) {
      spec_.dateSeparator = '-';
    } else if (in_.Take('/')) {
      spec_.dateSeparator = '/';
    }
  }
  // A later separator: the first one again, or nothing when there was none.
  bool ReadLaterSeparator() { return spec_.dateSeparator == 0 || in_.Take(spec_.dateSeparator); }

  // Y S M S D, Y S D S M, M S D [S Y], D S M [S Y]. A time part may follow
  // only a date part that has its year.
  bool ReadDatePart(bool& timeAllowed) {
    bool firstWasDay = false;
    if (in_.Peek() == 'y') {
      if (!ReadYear()) return false;
      spec_.dateFlags |= DateTimeSpec::df_yearFirst;
      ReadFirstSeparator();
      if (!ReadMonthOrDay(firstWasDay)) return false;
      if (firstWasDay) spec_.dateFlags |= DateTimeSpec::df_dayFirst;
      if (!ReadLaterSeparator() || !ReadOtherOfMonthAndDay(firstWasDay)) return false;
      timeAllowed = true;
      return true;
    }
    if (!ReadMonthOrDay(firstWasDay)) return false;
    if (firstWasDay) spec_.dateFlags |= DateTimeSpec::df_dayFirst;
    ReadFirstSeparator();
    if (!ReadOtherOfMonthAndDay(firstWasDay)) return false;
    if (in_.AtEnd()) return true;  // the year may be left out
    if (!ReadLaterSeparator() || !ReadYear()) return false;
    timeAllowed = true;
    return true;
  }

  // [" " | "T"] hour [":"] minute [sep second [fraction]] [[" "] marker].
  // Hour and minute are recorded together, once both are recognised.
  bool ReadTimePart() {
    char dateTimeSeparator = 0;
    if (in_.Peek() == ' ' || in_.Peek() == 'T') {
      dateTimeSeparator = in_.Peek();
      in_.Take(dateTimeSeparator);
    }
    const char hourLetter = in_.Peek();
    if (hourLetter != 'H' && hourLetter != 'h') return false;
    const size_t hourRun = in_.Run(hourLetter);
    if (hourRun > 2 || in_.AtEnd()) return false;
    const char timeSeparator = in_.Take(':') ? ':' : 0;
    const size_t minuteRun = in_.Run('m');
    if (minuteRun == 0 || minuteRun > 2) return false;
    spec_.dateTimeSeparator = dateTimeSeparator;
    spec_.timeSeparator = timeSeparator;
    spec_.timeFlags |= DateTimeSpec::tf_hour | DateTimeSpec::tf_minute;
    if (hourLetter == 'H') spec_.timeFlags |= DateTimeSpec::tf_clock24;
    if (hourRun == 2) spec_.timeFlags |= DateTimeSpec::tf_hour2;
    if (minuteRun == 2) spec_.timeFlags |= DateTimeSpec::tf_minute2;

    if (timeSeparator != 0 ? in_.Take(':') : in_.Peek() == 's') {
      const size_t secondRun = in_.Run('s');
      if (secondRun == 0 || secondRun > 2) return false;
      spec_.timeFlags |= DateTimeSpec::tf_second | (secondRun == 2 ? DateTimeSpec::tf_second2 : 0);
      if (in_.Take('.') && !ReadFraction()) return false;
    }
    return in_.AtEnd() || ReadMarker();
  }

  bool ReadFraction() {
    if (in_.TakeWord("mss")) {
      spec_.timeFlags |= DateTimeSpec::tf_millis;
    } else if (in_.TakeWord("uss")) {
      spec_.timeFlags |= DateTimeSpec::tf_millis | DateTimeSpec::tf_micros;
    } else if (in_.TakeWord("nss")) {
      spec_.timeFlags |= DateTimeSpec::tf_millis | DateTimeSpec::tf_micros | DateTimeSpec::tf_nanos;
    } else {
      return false;
    }
    return true;
  }

  // An optional single space, then "ampm" or "AMPM", which ends the text.
  bool ReadMarker() {
    const char separator = in_.Take(' ') ? ' ' : 0;
    uint16_t marker;
    if (in_.TakeRest("ampm")) {
      marker = DateTimeSpec::tf_markerLower;
    } else if (in_.TakeRest("AMPM")) {
      marker = DateTimeSpec::tf_markerUpper;
    } else {
      return false;
    }
    spec_.ampmSeparator = separator;
    spec_.timeFlags |= marker;
    return true;
  }

  DateTimeSpec& spec_;
  FormatReader in_;
};

// "00" to "99", so that digits are written two at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint32_t kPowersOf10[] = {1,      10,      100,      1000,      10000,
                                    100000, 1000000, 10000000, 100000000, 1000000000};

int DigitCount(uint32_t v) {
  int n = 1;
  while (n < 10 && v >= kPowersOf10[n]) ++n;
  return n;
}

// Exactly `digits` decimal digits of `v`, which has no more, two at a time
// from the right.
char* WriteDigits(char* out, uint32_t v, int digits) {
  char* const end = out + digits;
  char* p = end;
  for (; digits >= 2; digits -= 2) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * (v % 100)], 2);
    v /= 100;
  }
  if (digits == 1) *--p = static_cast<char>('0' + v);
  return end;
}

// printf("%0<width>i") of any `value`: at least `width` characters,
// zero-padded after the sign, the sign counted in the width.
char* WritePadded(char* out, int32_t value, int width) {
  const uint32_t v = static_cast<uint32_t>(value);
  if (value >= 0) return WriteDigits(out, v, std::max(DigitCount(v), width));
  *out++ = '-';
  const uint32_t magnitude = 0u - v;
  return WriteDigits(out, magnitude, std::max(DigitCount(magnitude), width - 1));
}

// printf("%0<width>i") of `value` for widths 1 to 9. The values calendar
// fields hold are written straight away, a month, day or time of day without
// any division; anything else goes the long way.
inline char* WriteNumber(char* out, int32_t value, int width) {
  const uint32_t v = static_cast<uint32_t>(value);  // negative values become large
  if (width <= 2 && v < 100) {
    if (width == 1 && v < 10) {
      *out = static_cast<char>('0' + v);
      return out + 1;
    }
    std::memcpy(out, &kDigitPairs[2 * v], 2);
    return out + 2;
  }
  if (v < kPowersOf10[width]) return WriteDigits(out, v, width);
  return WritePadded(out, value, width);
}

// Writes `c` unless it is 0 (no separator). Branch-free: a 0 is stored but
// not counted, and the next element overwrites it.
inline char* WriteSeparator(char* out, char c) {
  *out = c;
  return out + (c != 0);
}

char* WriteText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Fraction kinds as the flags name them; None when there is no fraction.
enum class Fraction { None, Millis, Micros, Nanos };

Fraction FractionOf(uint16_t timeFlags) {
  if (!(timeFlags & DateTimeSpec::tf_millis)) return Fraction::None;
  if (!(timeFlags & DateTimeSpec::tf_micros)) return Fraction::Millis;
  return timeFlags & DateTimeSpec::tf_nanos ? Fraction::Nanos : Fraction::Micros;
}

char* WriteYear(char* p, const DateTimeSpec& spec, int32_t year) {
  return spec.dateFlags & DF::df_year4 ? WriteNumber(p, year, 4) : WriteNumber(p, year % 100, 2);
}

// The date part of DatetimeToChars; writes at `p` and returns the end.
char* WriteDate(char* p, const DateTimeSpec& spec, const DateTime& value) {
  const bool yearFirst = spec.dateFlags & DF::df_yearFirst;
  const bool dayFirst = spec.dateFlags & DF::df_dayFirst;
  const int monthWidth = spec.dateFlags & DF::df_month2 ? 2 : 1;
  const int dayWidth = spec.dateFlags & DF::df_day2 ? 2 : 1;
  if (yearFirst) p = WriteSeparator(WriteYear(p, spec, value.year), spec.dateSeparator);
  p = dayFirst ? WriteNumber(p, value.day, dayWidth) : WriteNumber(p, value.month, monthWidth);
  p = WriteSeparator(p, spec.dateSeparator);
  p = dayFirst ? WriteNumber(p, value.month, monthWidth) : WriteNumber(p, value.day, dayWidth);
  if (!yearFirst && (spec.dateFlags & (DF::df_year4 | DF::df_year2)))
    p = WriteYear(WriteSeparator(p, spec.dateSeparator), spec, value.year);
  return p;
}

// The time part of DatetimeToChars; writes at `p` and returns the end.
char* WriteTime(char* p, const DateTimeSpec& spec, const DateTime& value) {
  p = WriteSeparator(p, spec.dateTimeSeparator);
  int32_t hour = value.hour;
  if (!(spec.timeFlags & TF::tf_clock24)) {
    if (hour == 0) {
      hour = 12;
    } else if (hour >= 13) {
      hour -= 12;
    }
  }
  p = WriteNumber(p, hour, spec.timeFlags & TF::tf_hour2 ? 2 : 1);
  p = WriteNumber(WriteSeparator(p, spec.timeSeparator), value.minute,
                  spec.timeFlags & TF::tf_minute2 ? 2 : 1);
  if (spec.timeFlags & TF::tf_second) {
    p = WriteNumber(WriteSeparator(p, spec.timeSeparator), value.second,
                    spec.timeFlags & TF::tf_second2 ? 2 : 1);
    switch (FractionOf(spec.timeFlags)) {
      case Fraction::None:
        break;
      case Fraction::Millis:
        *p++ = '.';
        p = WriteNumber(p, value.nanosecond / 1000000, 3);
        break;
      case Fraction::Micros:
        *p++ = '.';
        p = WriteNumber(p, value.nanosecond / 1000, 6);
        break;
      case Fraction::Nanos:
        *p++ = '.';
        p = WriteNumber(p, value.nanosecond, 9);
        break;
    }
  }
  if (spec.timeFlags & (TF::tf_markerUpper | TF::tf_markerLower)) {
    p = WriteSeparator(p, spec.ampmSeparator);
    const bool pm = value.hour >= 12;
    if (spec.timeFlags & TF::tf_markerUpper) {
      p = WriteText(p, pm ? "PM" : "AM");
    } else {
      p = WriteText(p, pm ? "pm" : "am");
    }
  }
  return p;
}

}  // namespace

bool DateTimeSpec::Set(std::string_view format) {
  Clear();
  if (format.empty()) format = kDefaultFormat;
  isValid = FormatCompiler(*this, format).Compile();
  return isValid;
}

size_t DateTimeSpec::DatetimeToChars(const DateTime& value, char* out) const {
  char* p = out;
  if (HasDate()) p = WriteDate(p, *this, value);
  if (HasTime()) p = WriteTime(p, *this, value);
  return static_cast<size_t>(p - out);
}

std::string DateTimeSpec::DatetimeToString(const DateTime& value) const {
  char text[kMaxTextLength];
  return std::string(text, DatetimeToChars(value, text));
}

std::string DateTimeSpec::Description() const {
  std::string text;
  const auto separator = [&text](char c) {
    if (c != 0) text += c;
  };
  if (HasDate()) {
    const char* year = dateFlags & df_year4 ? "yyyy" : "yy";
    const char* month = dateFlags & df_month2 ? "mm" : "m";
    const char* day = dateFlags & df_day2 ? "dd" : "d";
    const bool dayFirst = dateFlags & df_dayFirst;
    if (dateFlags & df_yearFirst) {
      text += year;
      separator(dateSeparator);
    }
    text += dayFirst ? day : month;
    separator(dateSeparator);
    text += dayFirst ? month : day;
    if (!(dateFlags & df_yearFirst) && (dateFlags & (df_year4 | df_year2))) {
      separator(dateSeparator);
      text += year;
    }
  }
  if (HasTime()) {
    separator(dateTimeSeparator);
    const char hourLetter = timeFlags & tf_clock24 ? 'H' : 'h';
    text.append(timeFlags & tf_hour2 ? 2 : 1, hourLetter);
    separator(timeSeparator);
    text += timeFlags & tf_minute2 ? "mm" : "m";
    if (timeFlags & tf_second) {
      separator(timeSeparator);
      text += timeFlags & tf_second2 ? "ss" : "s";
      switch (FractionOf(timeFlags)) {
        case Fraction::None:
          break;
        case Fraction::Millis:
          text += ".mss";
          break;
        case Fraction::Micros:
          text += ".uss";
          break;
        case Fraction::Nanos:
          text += ".nss";
          break;
      }
    }
    if (timeFlags & (tf_markerUpper | tf_markerLower)) {
      separator(ampmSeparator);
      text += timeFlags & tf_markerUpper ? "AMPM" : "ampm";
    }
  }
  return text;
}

}  // namespace IO_Datetimes
