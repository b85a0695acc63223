// Cases of DateTimeSpec: compiling format texts (every valid one, generated
// from the grammar, and their near misses), rendering and description.
#include "datetime/date_time_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "datetime/date_time_test_util.h"

namespace IO_Datetimes {
namespace {

using testing::MakeDateTime;

// Set's result is dropped, so callers read isValid or render from whatever Set recorded, whether
// or not the format was accepted.
DateTimeSpec Compiled(std::string_view format) {
  DateTimeSpec spec;
  spec.Set(format);
  return spec;
}

// Each format's expected separators and flag masks; a separator the format does not contain is
// expected as 0.
TEST(DateTimeSpecSet, RecordsFlagsAndSeparators) {
  struct Case {
    const char* format;
    char dateSeparator, dateTimeSeparator, timeSeparator, ampmSeparator;
    uint8_t dateFlags;
    uint16_t timeFlags;
  };
  // The empty format must record exactly what "yyyy-mm-dd HH:mm:ss.uss" records. A marker after a
  // space records ' ' as ampmSeparator, while "mmAMPM" with the marker attached records 0.
  const Case cases[] = {
      {"", '-', ' ', ':', 0, 0xCF, 0x07FC},
      {"yyyy-mm-dd HH:mm:ss.uss", '-', ' ', ':', 0, 0xCF, 0x07FC},
      {"yyyy-mm-dd hh:mm:ss.nss AMPM", '-', ' ', ':', ' ', 0xCF, 0x177E},
      {"m/d/yy", '/', 0, 0, 0, 0x2C, 0},
      {"dd/mm/yyyy", '/', 0, 0, 0, 0x5F, 0},
      {"yyyy-dd-mm", '-', 0, 0, 0, 0xDF, 0},
      {"mm-dd", '-', 0, 0, 0, 0x0F, 0},
      {"yyyymmddTHHmmss", 0, 'T', 0, 0, 0xCF, 0x07F0},
      {"yyyy-mm-dd H:m:s.mss", '-', ' ', ':', 0, 0xCF, 0x00F8},
      {"mm/dd/yy hh:mm ampm", '/', ' ', ':', ' ', 0x2F, 0x0E60},
      {"yyyy-mm-dd HH:mmAMPM", '-', ' ', ':', 0, 0xCF, 0x16E0},
  };
  // Each field is checked on its own, and the format is streamed with every failure so the failing
  // case is named.
  for (const Case& c : cases) {
    DateTimeSpec spec;
    EXPECT_TRUE(spec.Set(c.format)) << c.format;
    EXPECT_TRUE(spec.isValid) << c.format;
    EXPECT_EQ(spec.dateSeparator, c.dateSeparator) << c.format;
    EXPECT_EQ(spec.dateTimeSeparator, c.dateTimeSeparator) << c.format;
    EXPECT_EQ(spec.timeSeparator, c.timeSeparator) << c.format;
    EXPECT_EQ(spec.ampmSeparator, c.ampmSeparator) << c.format;
    EXPECT_EQ(spec.dateFlags, c.dateFlags) << c.format;
    EXPECT_EQ(spec.timeFlags, c.timeFlags) << c.format;
  }
}

// The accepted formats span three-part and two-part dates, optional seconds and fractions, and
// markers attached or after one space.
TEST(DateTimeSpecSet, ValidAndInvalidExamples) {
  for (const char* format :
       {"yyyy-mm-dd", "yyyymmdd", "yy-mm-dd", "yyyy-dd-mm", "mm/dd/yyyy", "dd/mm/yyyy", "m/d/yy", "mm-dd",
        "yyyy-mm-ddTHH:mm:ss", "yyyymmddHHmmss", "yyyy-mm-dd H:m:s", "mm/dd/yy hh:mm ampm",
        "yyyy-mm-dd hh:mm:ssAMPM", "yyyy-mm-dd HH:mm:ss.nss", "dd-mm", "yyyy-mm-dd HH:mm ampm"}) {
    EXPECT_TRUE(Compiled(format).isValid) << format;
  }
  // The rejected formats include a date with only year and month, a time with no date, mixed or
  // doubled separators, capitals, and repeated or over-long tokens. They also include an hour
  // without minutes, a year appearing twice, leading or trailing separators, and a two-part date
  // followed by a time.
  for (const char* format : {"yyyy",
                             "yyyy-mm",
                             "yyy-mm-dd",
                             "yyyy.mm.dd",
                             "yyyy-mm/dd",
                             "yyyy-mmdd",
                             "mm-dd HH:mm",
                             "HH:mm:ss",
                             "YYYY-MM-DD",
                             "yyyy-mm-dd HH",
                             "yyyy-mm-dd HH:mmss",
                             "yyyy-mm-dd HH:mm:ss.",
                             "yyyy-mm-dd HH:mm:ss ",
                             "yyyy-mm-dd HH:mm:ss  ampm",
                             "yyyy-mm-dd_HH:mm",
                             "yyyyy-mm-dd",
                             "yyyy-mmm-dd",
                             "yyyy-mm-ddd",
                             "yyyy-mm-dd HHH:mm",
                             "yyyy-mm-dd HH:mmm",
                             "yyyy-mm-dd HH:mm:sss",
                             "yyyy-mm-dd HH:mm:ss.xss",
                             "yyyy-mm-dd HH:mm:ss.ms",
                             "yyyy-mm-dd HH:mm:",
                             "yyyy-mm-dd HH:mm ampm ",
                             "yyyy-mm-dd HH:mm Ampm",
                             "yyyy-mm-dd HH:mm.uss",
                             "yyyy-mm-dd HHmm:ss",
                             "yyyy-mm-dd  HH:mm",
                             "yyyy-mm-dd HH:mm:ss.uss ampmx",
                             "yyyy-yy-dd",
                             "mm-mm-yyyy",
                             "mm-dd-",
                             "mm-dd-yyyy-",
                             "yyyymm-dd",
                             "mmdd/yyyy",
                             "-yyyy-mm-dd",
                             " yyyy-mm-dd",
                             "ampm",
                             "T",
                             "mm-dd T"}) {
    // The return value and isValid are both checked, so they must agree on every rejected format.
    DateTimeSpec spec;
    EXPECT_FALSE(spec.Set(format)) << format;
    EXPECT_FALSE(spec.isValid) << format;
  }
}

// A failed Set still keeps the elements it completed. For "yyyy-mm-dd HH" the date carries the
// same flags as the full valid date, but the lone hour is incomplete, so no time flags and no
// date-time separator are kept.
TEST(DateTimeSpecSet, FailedSetKeepsCompleteElements) {
  DateTimeSpec spec;
  EXPECT_FALSE(spec.Set("yyyy-mm-dd HH"));
  EXPECT_EQ(spec.dateFlags, 0xCF);
  EXPECT_EQ(spec.timeFlags, 0);
  EXPECT_EQ(spec.dateTimeSeparator, 0);

  // The same spec is reused, so the second Set must overwrite the first one's time flags, which
  // were 0, with the flags of what it completed before ".xss".
  EXPECT_FALSE(spec.Set("yyyy-mm-dd HH:mm:ss.xss"));
  EXPECT_EQ(spec.dateFlags, 0xCF);
  EXPECT_EQ(spec.timeFlags, 0x07F0);  // hour, minute and second, no fraction
}

// Set reads only the view's length, not up to the string's terminator. Taking 10 characters gives
// "yyyy-mm-dd", which is valid, while 13 characters end at "HH" and 4 characters give "yyyy", and
// both are rejected.
TEST(DateTimeSpecSet, ReadsOnlyTheGivenLength) {
  const std::string text = "yyyy-mm-dd HH:mm:ss";
  DateTimeSpec spec;
  EXPECT_TRUE(spec.Set(std::string_view(text.data(), 10)));
  EXPECT_EQ(spec.Description(), "yyyy-mm-dd");
  EXPECT_FALSE(spec.Set(std::string_view(text.data(), 13)));  // "yyyy-mm-dd HH"
  EXPECT_FALSE(spec.Set(std::string_view(text.data(), 4)));
}

// One value with every field distinct and a nine-digit fraction. ".mss" and ".uss" are expected to
// truncate it, so 123456789 gives 123 and 123456. "hh" turns hour 13 into "01".
TEST(DateTimeSpecRender, Cases) {
  const DateTime dt = MakeDateTime(2024, 1, 5, 13, 7, 9, 123456789);
  struct Case {
    const char* format;
    const char* text;
  };
  // Rejected formats still render their completed elements: "yyyy-mm-dd HH" prints only the date,
  // and "yyyy-mm" prints nothing.
  const Case cases[] = {
      {"", "2024-01-05 13:07:09.123456"},
      {"yyyy-mm-dd HH:mm:ss.uss", "2024-01-05 13:07:09.123456"},
      {"d/m/yyyy H:m:s.nss", "5/1/2024 13:7:9.123456789"},
      {"yyyy/m/d h:mm:ss.mss AMPM", "2024/1/5 1:07:09.123 PM"},
      {"yy/dd/mm hh:m", "24/05/01 01:7"},
      {"yyyy-mm-dd H:mm:ss.uss ampm", "2024-01-05 13:07:09.123456 pm"},
      {"yyyymmddTHHmmss", "20240105T130709"},
      {"yyyy-mm-dd HH", "2024-01-05"},
      {"yyyy-mm", ""},
      {"mm-dd", "01-05"},
      {"dd/mm/yy", "05/01/24"},
      {"yyyy-mm-dd HH:mm:ssampm", "2024-01-05 13:07:09pm"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compiled(c.format).DatetimeToString(dt), c.text) << c.format;

  // The 12-hour edges: hour 0 prints as 12 am, 12 as 12 pm and 23 as 11 pm.
  const DateTimeSpec twelveHour = Compiled("mm/dd/yy hh:mm ampm");
  EXPECT_EQ(twelveHour.DatetimeToString(MakeDateTime(2024, 1, 5, 0, 7)), "01/05/24 12:07 am");
  EXPECT_EQ(twelveHour.DatetimeToString(MakeDateTime(2024, 1, 5, 12, 30)), "01/05/24 12:30 pm");
  EXPECT_EQ(twelveHour.DatetimeToString(MakeDateTime(2024, 1, 5, 23, 59)), "01/05/24 11:59 pm");
  // A year of 1999 with "yy" keeps only 99.
  EXPECT_EQ(Compiled("dd/mm/yy").DatetimeToString(MakeDateTime(1999, 12, 31)), "31/12/99");
  EXPECT_EQ(Compiled("HH:mm ampm").DatetimeToString(dt), "");  // invalid: no date, so nothing recorded
  EXPECT_EQ(Compiled("yyyy-mm-dd HH:mm AMPM").DatetimeToString(dt), "2024-01-05 13:07 PM");
}

// Clear must drop the compiled elements as well as isValid, so the spec renders and describes
// nothing, just like a default-constructed spec.
TEST(DateTimeSpecRender, ClearedSpecRendersNothing) {
  DateTimeSpec spec = Compiled("yyyy-mm-dd");
  spec.Clear();
  EXPECT_EQ(spec.DatetimeToString(MakeDateTime(2024, 1, 5)), "");
  EXPECT_EQ(spec.Description(), "");
  EXPECT_FALSE(spec.isValid);
  EXPECT_EQ(DateTimeSpec{}.Description(), "");
}

// Every number is printed as printf would print it, whatever the field holds.
TEST(DateTimeSpecRender, NumbersMatchPrintf) {
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  std::vector<int32_t> values = {0,     1,  9,  10,  99,  100,  999,  1000, 9999,
                                 10000, -1, -9, -10, -99, -100, kMin, kMax};
  std::mt19937 rng(3);
  // Each random draw is read as a signed 32-bit number and shifted right by 0 to 31 bits, so the
  // values spread over every digit count and both signs.
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<int32_t>(rng()) >> (rng() % 32));

  const DateTimeSpec wide = Compiled("yyyy-mm-dd HH:mm:ss.nss");
  const DateTimeSpec narrow = Compiled("d/m/yy H:m:s.mss");
  const DateTimeSpec micro = Compiled("yyyy-mm-dd HH:mm:ss.uss");
  char expected[256];
  for (size_t i = 0; i < values.size(); ++i) {
    // Fields take values from positions 0, 1 and 7 ahead (wrapping at the end), so the fields of
    // one value differ.
    const int32_t a = values[i], b = values[(i + 1) % values.size()], c = values[(i + 7) % values.size()];
    // Each field, nanosecond included, gets an arbitrary int32, far outside any calendar range.
    const DateTime dt = MakeDateTime(a, b, c, a, b, c, a);
    std::snprintf(expected, sizeof expected, "%04i-%02i-%02i %02i:%02i:%02i.%09i", a, b, c, a, b, c, a);
    ASSERT_EQ(wide.DatetimeToString(dt), expected);
    // "yy" is expected as a % 100, which keeps the sign: a = -123 gives -23, printed "-23" by
    // %02i. ".mss" is a / 1000000, truncated toward zero.
    std::snprintf(expected, sizeof expected, "%i/%i/%02i %i:%i:%i.%03i", c, b, a % 100, a, b, c, a / 1000000);
    ASSERT_EQ(narrow.DatetimeToString(dt), expected);
    std::snprintf(expected, sizeof expected, "%04i-%02i-%02i %02i:%02i:%02i.%06i", a, b, c, a, b, c,
                  a / 1000);
    ASSERT_EQ(micro.DatetimeToString(dt), expected);
    // The buffer holds exactly kMaxTextLength characters; DatetimeToChars returns how many it
    // wrote, and that count must fit.
    char out[DateTimeSpec::kMaxTextLength];
    ASSERT_LE(wide.DatetimeToChars(dt, out), DateTimeSpec::kMaxTextLength);
  }
  // The longest text: every field as wide as an int32 prints, and a marker.
  const DateTime widest = MakeDateTime(kMin, kMin, kMin, kMin, kMin, kMin, kMin);
  // There are seven fields of 11 characters each ("-2147483648"), six separators and " AM", since
  // a negative hour is below 12: 77 + 6 + 3 = 86.
  const std::string longest = Compiled("yyyy-mm-dd HH:mm:ss.nss AMPM").DatetimeToString(widest);
  EXPECT_EQ(longest.size(), 86u);
  EXPECT_LE(longest.size(), DateTimeSpec::kMaxTextLength);
}

// All valid format texts, built from the grammar rather than by parsing.
std::vector<std::string> AllValidFormats() {
  // There are two forms each for year, month and day.
  const std::string years[] = {"yyyy", "yy"}, months[] = {"mm", "m"}, days[] = {"dd", "d"};
  // The empty separator yields the compact dates such as "yyyymmdd".
  const std::string dateSeparators[] = {"-", "/", ""};
  // Only three-part dates go into timed, since only they may be followed by a time; two-part dates
  // go straight into formats.
  std::vector<std::string> timed, formats;
  for (const std::string& s : dateSeparators) {
    for (const std::string& m : months) {
      for (const std::string& d : days) {
        // The two-part dates come to 3 separators × 2 months × 2 days × 2 orders = 24.
        formats.push_back(m + s + d);
        formats.push_back(d + s + m);
        for (const std::string& y : years) {
          // The three-part dates come to 3 × 2 × 2 × 2 years × 4 orders = 96.
          for (const std::string& date :
               {y + s + m + s + d, y + s + d + s + m, m + s + d + s + y, d + s + m + s + y})
            timed.push_back(date);
        }
      }
    }
  }
  std::vector<std::string> times;
  for (const char* dateTime : {"", " ", "T"}) {
    for (const char* hour : {"HH", "H", "hh", "h"}) {
      // One separator string is used both between hour and minute and between minute and second,
      // so a mix such as "HH:mmss" is never produced.
      for (const char* separator : {":", ""}) {
        for (const char* minute : {"mm", "m"}) {
          const std::string hm = std::string(dateTime) + hour + separator + minute;
          // Hour and minute alone form a body; a fraction is only ever added after seconds, giving
          // 1 + 2 × 4 = 9 bodies.
          std::vector<std::string> bodies = {hm};
          for (const char* second : {"ss", "s"}) {
            for (const char* fraction : {"", ".mss", ".uss", ".nss"})
              bodies.push_back(hm + separator + second + fraction);
          }
          for (const std::string& body : bodies) {
            // Each body is followed by no marker or by one of four markers, attached or after one
            // space, giving 9 × 5 = 45 per hour-minute pair. That makes 48 × 45 = 2160 times in
            // all.
            for (const char* marker : {"", "ampm", "AMPM", " ampm", " AMPM"}) times.push_back(body + marker);
          }
        }
      }
    }
  }
  // Each three-part date appears alone and with every time.
  for (const std::string& date : timed) {
    formats.push_back(date);
    for (const std::string& time : times) formats.push_back(date + time);
  }
  return formats;
}

// The text a format gives, built token by token from the format text itself
// with printf, apart from the renderer: "mm" and "m" are the month until an
// hour has been read and the minute after; the marker follows the 24-hour
// value.
std::string PrintfRendering(const std::string& format, const DateTime& v) {
  // Hour 0 becomes 12, hours 13 and above lose 12, and every other hour is kept: 13 gives 1, 12
  // stays 12, and a negative hour stays as it is.
  const int32_t hour12 = v.hour == 0 ? 12 : v.hour >= 13 ? v.hour - 12 : v.hour;
  // Decides whether "mm" and "m" print the month or the minute.
  bool afterHour = false;
  struct Token {
    const char* text;
    const char* pattern;
    int32_t field;
  };
  // Longer tokens first, so that "yyyy" is not read as "yy" twice.
  const Token tokens[] = {{"yyyy", "%04i", v.year},
                          {"yy", "%02i", v.year % 100},
                          {"dd", "%02i", v.day},
                          {"d", "%i", v.day},
                          {"HH", "%02i", v.hour},
                          {"H", "%i", v.hour},
                          {"hh", "%02i", hour12},
                          {"h", "%i", hour12},
                          {".mss", ".%03i", v.nanosecond / 1000000},
                          {".uss", ".%06i", v.nanosecond / 1000},
                          {".nss", ".%09i", v.nanosecond},
                          {"ss", "%02i", v.second},
                          {"s", "%i", v.second},
                          {"ampm", v.hour >= 12 ? "pm" : "am", 0},
                          {"AMPM", v.hour >= 12 ? "PM" : "AM", 0}};
  std::string out;
  char number[32];
  for (size_t at = 0; at < format.size();) {
    // This is 2 for "mm", 1 for a lone "m" and 0 otherwise. It is checked before the token table
    // because its meaning depends on afterHour.
    const size_t mRun = format.compare(at, 2, "mm") == 0 ? 2 : format[at] == 'm' ? 1 : 0;
    if (mRun != 0) {
      std::snprintf(number, sizeof number, mRun == 2 ? "%02i" : "%i", afterHour ? v.minute : v.month);
      out += number;
      at += mRun;
      continue;
    }
    const Token* token = nullptr;
    for (const Token& t : tokens) {
      if (format.compare(at, std::strlen(t.text), t.text) == 0) {
        token = &t;
        break;
      }
    }
    if (token == nullptr) {
      // Only '-', '/', ' ', ':' and 'T' reach here in valid formats.
      out += format[at++];  // a separator
      continue;
    }
    std::snprintf(number, sizeof number, token->pattern, token->field);
    out += number;
    at += std::strlen(token->text);
    // The flag is set once an hour token has printed, so in "yyyy-mm-dd HH:mm" the first "mm" is
    // the month and the second is the minute.
    afterHour = afterHour || token->text[0] == 'H' || token->text[0] == 'h';
  }
  return out;
}

// Every valid format renders the text printf gives for it, over values at
// the edges each element has: one and two digits, noon and midnight on the
// 12-hour clock, years of 2, 3, 4 and 5 digits and below 0, and fields out of
// their calendar range. Each format meets a few of the values in turn.
TEST(DateTimeSpecRender, EveryValidFormatMatchesPrintf) {
  // The last three values hold fields outside their calendar range: month 13, hour 24, negative
  // fields and a nanosecond above 10^9.
  const std::vector<DateTime> values = {MakeDateTime(2024, 1, 5, 13, 7, 9, 123456789),
                                        MakeDateTime(1999, 12, 31, 23, 59, 59, 999999999),
                                        MakeDateTime(2000, 2, 29, 0, 0, 0, 0),
                                        MakeDateTime(1678, 10, 10, 12, 30, 5, 1000),
                                        MakeDateTime(2262, 4, 11, 11, 47, 16, 854775807),
                                        MakeDateTime(5, 9, 9, 1, 1, 1, 1000000),
                                        MakeDateTime(-44, 3, 15, 12, 0, 0, 999),
                                        MakeDateTime(12345, 10, 31, 9, 10, 11, 100000000),
                                        MakeDateTime(1969, 7, 20, 20, 17, 40, 5),
                                        MakeDateTime(2024, 13, 32, 24, 60, 61, -1),
                                        MakeDateTime(-2024, -1, -5, -13, -7, -9, -123456789),
                                        MakeDateTime(99, 100, 0, 100, 99, 10, 1999999999)};
  const std::vector<std::string> formats = AllValidFormats();
  DateTimeSpec spec;
  // The buffer and the spec are reused for every format, so each Set must fully replace the
  // previous compilation.
  char out[DateTimeSpec::kMaxTextLength];
  for (size_t i = 0; i < formats.size(); ++i) {
    ASSERT_TRUE(spec.Set(formats[i])) << formats[i];
    for (size_t k = 0; k < 3; ++k) {
      // Format i meets values i, i + 5 and i + 10 modulo 12; format 0, for example, meets values
      // 0, 5 and 10. Neighbouring formats shift by one, so each value reaches each kind of format.
      const DateTime& value = values[(i + 5 * k) % values.size()];
      const std::string expected = PrintfRendering(formats[i], value);
      // The text is built from the returned length, so no terminator is needed in out.
      ASSERT_EQ(std::string(out, spec.DatetimeToChars(value, out)), expected)
          << formats[i] << " " << testing::Fields(value);
    }
  }
}

TEST(DateTimeSpecGrammar, DescriptionGivesBackEveryValidFormat) {
  const std::vector<std::string> formats = AllValidFormats();
  // 24 two-part dates plus 96 three-part dates, each alone or with one of 2160 times, give 207480.
  EXPECT_EQ(formats.size(), 24u + 96u * (1 + 2160u));
  DateTimeSpec spec;
  for (const std::string& format : formats) {
    ASSERT_TRUE(spec.Set(format)) << format;
    ASSERT_EQ(spec.Description(), format);
  }
  // An empty format describes itself as the default full format.
  EXPECT_TRUE(spec.Set(""));
  EXPECT_EQ(spec.Description(), "yyyy-mm-dd HH:mm:ss.uss");
}

// Near misses: every prefix and every single-character change or insertion
// of a valid format is accepted exactly when the grammar holds it. A spread
// sample of the formats keeps the run short; the sample strides are primes so
// that every shape of date and time part is met.
TEST(DateTimeSpecGrammar, AcceptsNothingElse) {
  const std::vector<std::string> formats = AllValidFormats();
  const std::unordered_set<std::string> valid(formats.begin(), formats.end());
  DateTimeSpec spec;
  // Every seventh format is taken. A prefix is valid only if it is itself generated: "yyyy-mm-dd
  // HH:mm" is, while "yyyy-mm-dd H" is not.
  for (size_t i = 0; i < formats.size(); i += 7) {
    const std::string& format = formats[i];
    for (size_t n = 1; n < format.size(); ++n) {
      const std::string prefix = format.substr(0, n);
      ASSERT_EQ(spec.Set(prefix), valid.count(prefix) == 1) << prefix;
    }
  }
  // The explicit length keeps the trailing NUL as the 24th character. No generated format contains
  // NUL, so Set must reject it rather than stop at it.
  const std::string alphabet("ymdHhsMDY-/: T.munAPa_x\0", 24);
  for (size_t i = 0; i < formats.size(); i += 401) {
    for (size_t at = 0; at < formats[i].size(); ++at) {
      for (char c : alphabet) {
        std::string changed = formats[i];
        // The character at the position is replaced, and then the same character is inserted
        // before it on the changed text, which yields a doubled character.
        changed[at] = c;
        ASSERT_EQ(spec.Set(changed), valid.count(changed) == 1) << changed;
        changed.insert(at, 1, c);
        ASSERT_EQ(spec.Set(changed), valid.count(changed) == 1) << changed;
      }
    }
  }
}

}  // namespace
}  // namespace IO_Datetimes
