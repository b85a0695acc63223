// Compiling date-time format texts, rendering values in them, and writing
// them back as text.
#include "datetime/date_time_format.h"

#include <cstring>

namespace IO_Datetimes {

namespace {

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

int DigitCount(uint32_t v) {
  int n = 1;
  for (uint32_t bound = 10; n < 10 && v >= bound; bound *= 10) ++n;
  return n;
}

// `v` in decimal, zero-padded on the left to at least `width` characters.
char* WriteUnsigned(char* out, uint32_t v, int width) {
  const int digits = DigitCount(v);
  char* const end = out + (digits > width ? digits : width);
  char* p = end;
  while (v >= 100) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * (v % 100)], 2);
    v /= 100;
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * v], 2);
  } else {
    *--p = static_cast<char>('0' + v);
  }
  while (p > out) *--p = '0';
  return end;
}

char* WritePair(char* out, uint32_t v) {
  std::memcpy(out, &kDigitPairs[2 * v], 2);
  return out + 2;
}

// printf("%0<width>i") of `value`: at least `width` characters, zero-padded
// after the sign, the sign counted in the width. The widths and ranges that
// calendar fields take are written directly.
char* WritePadded(char* out, int32_t value, int width) {
  const uint32_t v = static_cast<uint32_t>(value);  // negative values become large
  if (width == 2 && v < 100) return WritePair(out, v);
  if (width == 1 && v < 10) {
    *out = static_cast<char>('0' + v);
    return out + 1;
  }
  if (width == 4 && v < 10000) return WritePair(WritePair(out, v / 100), v % 100);
  if (value >= 0) return WriteUnsigned(out, v, width);
  *out++ = '-';
  return WriteUnsigned(out, 0u - v, width - 1);
}

char* WriteText(char* out, std::string_view text) {
  for (char c : text) *out++ = c;
  return out;
}

// Fraction kinds as the flags name them; None when there is no fraction.
enum class Fraction { None, Millis, Micros, Nanos };

Fraction FractionOf(uint16_t timeFlags) {
  if (!(timeFlags & DateTimeSpec::tf_millis)) return Fraction::None;
  if (!(timeFlags & DateTimeSpec::tf_micros)) return Fraction::Millis;
  return timeFlags & DateTimeSpec::tf_nanos ? Fraction::Nanos : Fraction::Micros;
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
  const auto separator = [&p](char c) {
    if (c != 0) *p++ = c;
  };
  if (HasDate()) {
    const bool hasYear = dateFlags & (df_year4 | df_year2);
    const auto year = [&] {
      p = dateFlags & df_year4 ? WritePadded(p, value.year, 4) : WritePadded(p, value.year % 100, 2);
    };
    const auto month = [&] { p = WritePadded(p, value.month, dateFlags & df_month2 ? 2 : 1); };
    const auto day = [&] { p = WritePadded(p, value.day, dateFlags & df_day2 ? 2 : 1); };
    const bool dayFirst = dateFlags & df_dayFirst;
    if (dateFlags & df_yearFirst) {
      year();
      separator(dateSeparator);
    }
    dayFirst ? day() : month();
    separator(dateSeparator);
    dayFirst ? month() : day();
    if (!(dateFlags & df_yearFirst) && hasYear) {
      separator(dateSeparator);
      year();
    }
  }
  if (HasTime()) {
    separator(dateTimeSeparator);
    int32_t hour = value.hour;
    if (!(timeFlags & tf_clock24)) {
      if (hour == 0) {
        hour = 12;
      } else if (hour >= 13) {
        hour -= 12;
      }
    }
    p = WritePadded(p, hour, timeFlags & tf_hour2 ? 2 : 1);
    separator(timeSeparator);
    p = WritePadded(p, value.minute, timeFlags & tf_minute2 ? 2 : 1);
    if (timeFlags & tf_second) {
      separator(timeSeparator);
      p = WritePadded(p, value.second, timeFlags & tf_second2 ? 2 : 1);
      switch (FractionOf(timeFlags)) {
        case Fraction::None:
          break;
        case Fraction::Millis:
          *p++ = '.';
          p = WritePadded(p, value.nanosecond / 1000000, 3);
          break;
        case Fraction::Micros:
          *p++ = '.';
          p = WritePadded(p, value.nanosecond / 1000, 6);
          break;
        case Fraction::Nanos:
          *p++ = '.';
          p = WritePadded(p, value.nanosecond, 9);
          break;
      }
    }
    if (timeFlags & (tf_markerUpper | tf_markerLower)) {
      separator(ampmSeparator);
      const bool pm = value.hour >= 12;
      if (timeFlags & tf_markerUpper) {
        p = WriteText(p, pm ? "PM" : "AM");
      } else {
        p = WriteText(p, pm ? "pm" : "am");
      }
    }
  }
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
