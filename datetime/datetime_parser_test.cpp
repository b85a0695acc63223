// Cases of DatetimeParser: the shapes DetectDatetime accepts and rejects,
// strict parsing in a given format, and reading only the given length.
#include "datetime/datetime_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "datetime/date_time_test_util.h"
#include "datetime/datetime_parser_internal.h"

namespace IO_Datetimes {
namespace {

using testing::Fields;
using testing::MakeDateTime;

// Runs one operation on a heap copy of exactly `text`'s length, so that the
// sanitizer build reports any read past the end.
struct Outcome {
  bool ok;
  int32_t position;
  std::string fields;
};

enum class Op { Detect, Parse };

// Runs one operation on a buffer sized exactly to the text with no terminator, so any read past
// the given length leaves the allocation; for an empty text new char[0] gives a pointer that must
// never be dereferenced.
Outcome RunOn(DatetimeParser& parser, Op op, const std::string& text) {
  std::unique_ptr<char[]> copy(new char[text.size()]);
  std::memcpy(copy.get(), text.data(), text.size());
  // Starts at 0, so out.position reflects this call alone: leading spaces that were added are
  // overwritten once a scan finishes, and kept only when the text is too short to scan.
  int32_t position = 0;
  const int32_t length = static_cast<int32_t>(text.size());
  // The same parser serves every call: Parse follows whatever spec it holds, while Detect clears
  // value and spec itself, but only once at least six characters remain after the spaces.
  const bool ok = op == Op::Detect ? parser.DetectDatetime(copy.get(), length, position)
                                   : parser.ParseToDatetime(copy.get(), length, position);
  // Fields is taken even when ok is false, so callers compare it only on success; after a
  // too-short text it still shows the previous call's value.
  return {ok, position, Fields(parser.value)};
}

TEST(DatetimeParserDetect, AcceptedShapes) {
  struct Case {
    const char* text;
    const char* fields;
  };
  // Traced cases: in "2024/13/05" the second element is above 12, so it is the day (May 13);
  // "2024-02-31" passes because detection checks only 1 to 31; "2024/01/05T13:07" ignores the time
  // because "T" needs "-" and a four-digit year; two spaces before "13:07" mean no digit follows
  // the first space, so no time; "Pm" is no marker; ten fraction digits are divided once to
  // 123456789.
  const Case cases[] = {
      {"2024-01-05", "2024-01-05 00:00:00.000000000"},
      {" 2024-01-05", "2024-01-05 00:00:00.000000000"},
      {"2024/13/05", "2024-05-13 00:00:00.000000000"},
      {"2024/5/13", "2024-05-13 00:00:00.000000000"},
      {"01/05/2024", "2024-01-05 00:00:00.000000000"},
      {"13/05/2024", "2024-05-13 00:00:00.000000000"},
      {"1/1/24", "2024-01-01 00:00:00.000000000"},
      {"01/05/49", "2049-01-05 00:00:00.000000000"},
      {"01/05/50", "1950-01-05 00:00:00.000000000"},
      {"01-05-99", "1999-01-05 00:00:00.000000000"},
      {"1678-01-01", "1678-01-01 00:00:00.000000000"},
      {"2262-12-31", "2262-12-31 00:00:00.000000000"},
      {"2024-02-31", "2024-02-31 00:00:00.000000000"},
      {"2024-01-05 13:07:09.123456", "2024-01-05 13:07:09.123456000"},
      {"2024-01-05T13:07:09", "2024-01-05 13:07:09.000000000"},
      {"2024/01/05T13:07", "2024-01-05 00:00:00.000000000"},
      {"05-01-24T13:07", "2024-05-01 00:00:00.000000000"},
      {"2024-01-05 13:07:", "2024-01-05 13:07:00.000000000"},
      {"2024-01-05 13:07:09.", "2024-01-05 13:07:09.000000000"},
      {"2024-01-05  13:07", "2024-01-05 00:00:00.000000000"},
      {"2024-01-05 abc", "2024-01-05 00:00:00.000000000"},
      {"2024-01-05x", "2024-01-05 00:00:00.000000000"},
      {"2024-01-05 13:07:09x", "2024-01-05 13:07:09.000000000"},
      {"2024-01-05 13:07:09.1234567891", "2024-01-05 13:07:09.123456789"},
      {"2024-01-05 13:07:09.000000000000001", "2024-01-05 13:07:09.000000000"},
      {"2024-01-05 13:07:09.5", "2024-01-05 13:07:09.500000000"},
      {"1/5/2024 1:07 pm", "2024-01-05 13:07:00.000000000"},
      {"1/5/2024 1:07pm", "2024-01-05 13:07:00.000000000"},
      {"1/5/2024 1:07 PM", "2024-01-05 13:07:00.000000000"},
      {"1/5/2024 12:07 am", "2024-01-05 00:07:00.000000000"},
      {"1/5/2024 12:07 pm", "2024-01-05 12:07:00.000000000"},
      {"1/5/2024 0:07 pm", "2024-01-05 12:07:00.000000000"},
      {"1/5/2024 0:07 am", "2024-01-05 00:07:00.000000000"},
      {"1/5/2024 1:07 Pm", "2024-01-05 01:07:00.000000000"},
      {"1/5/2024 1:07  AM", "2024-01-05 01:07:00.000000000"},
      {"1/5/2024 1:07 a", "2024-01-05 01:07:00.000000000"},
      {"2024-01-05 11:07:09.123 am", "2024-01-05 11:07:09.123000000"},
      {"2024-01-05 13:07:09.123 xm", "2024-01-05 13:07:09.123000000"},
  };
  // Reused across cases; every text here has at least six characters, so each detection clears
  // what the previous one left.
  DatetimeParser parser;
  for (const Case& c : cases) {
    const Outcome out = RunOn(parser, Op::Detect, c.text);
    EXPECT_TRUE(out.ok) << c.text;
    EXPECT_EQ(out.fields, c.fields) << c.text;
  }
}

TEST(DatetimeParserDetect, RejectedShapes) {
  DatetimeParser parser;
  // Why some fail: "01/05/00" has year 0; "20240105" reads as one 8-digit number; "2024-1-051" has
  // a 3-digit day; "1/1/1" is under six characters; "2024-01-05 13" has a digit after the space,
  // so a time is required and the missing ":" fails it; "99999999999" and the 11-digit fraction
  // overflow int32; hour 13 with a marker exceeds 12.
  for (const char* text : {"01/05/00",
                           "1677-01-01",
                           "2263-01-01",
                           "2024-13-13",
                           "13/13/2024",
                           "32/01/2024",
                           "2024-01-00",
                           "20240105",
                           "024-01-05",
                           "-2024-01-05",
                           "2024.01.05",
                           "2024-01/05",
                           "2024-001-05",
                           "1/1/1",
                           "   ",
                           "",
                           "2024-01-05 13",
                           "2024-01-05 13:",
                           "2024-01-05 13-07",
                           "2024-01-05 24:00",
                           "2024-01-05 13:60",
                           "2024-01-05 13:07:60",
                           "2024-01-05 13:07:09.12345678901",
                           "1/5/2024 13:07 pm",
                           "1/5/2024 13:07 am",
                           "01/05/123",
                           "01/05/12345",
                           "01/05/1677",
                           "2024-01-05 13:-0",
                           "2024-01-05 13:-7",
                           "2024-01-05 13:07:-0",
                           "2024-01-05 13:07:09.-0",
                           "2024-01-05 13:07:-1",
                           "2024-01-05 13:07:09.-5",
                           "2024-01-05 13:07:x",
                           "2024-01-05 13:07:09.x",
                           "99999999999-01-05",
                           "2024--01-05",
                           "0/01/2024",
                           "2024-1-051"}) {
    EXPECT_FALSE(RunOn(parser, Op::Detect, text).ok) << text;
  }
}

TEST(DatetimeParserDetect, Position) {
  struct Case {
    const char* text;
    int32_t position;
  };
  // Traces: in "2024-01-05 abc" the space is not followed by a digit, so only that space is taken
  // (11); in "1/5/2024 1:07pm tail" the marker adds 2 (15); in "1/5/2024 1:07  AM" two spaces end
  // the scan before "AM" (15).
  const Case cases[] = {
      {"2024-01-05", 10},       {"   2024-01-05", 10},  // leading spaces are not counted once a date starts
      {"2024-01-05   ", 13},                            // trailing spaces are
      {"2024-01-05 abc", 11},   {"2024-01-05x", 10},          {"2024-01-05 13:07:09.123456", 26},
      {"1/5/2024 1:07 pm", 16}, {"1/5/2024 1:07pm tail", 15}, {"1/5/2024 1:07  AM", 15},
  };
  DatetimeParser parser;
  for (const Case& c : cases) {
    const Outcome out = RunOn(parser, Op::Detect, c.text);
    EXPECT_TRUE(out.ok) << c.text;
    EXPECT_EQ(out.position, c.position) << c.text;
  }
  // Too short or blank: false, with the skipped spaces added to the position.
  int32_t position = 5;
  // Only "1/1/1" (5 characters) remains after the three spaces, fewer than six, so the call
  // returns before the scan overwrites the position: 5 + 3 = 8.
  EXPECT_FALSE(parser.DetectDatetime("   1/1/1", 8, position));
  EXPECT_EQ(position, 8);
}

TEST(DatetimeParserDetect, RecordsTheShapeFound) {
  struct Case {
    const char* text;
    const char* description;
  };
  // Fractions of 2, 4 and 7 digits record millisecond, microsecond and nanosecond kinds by width;
  // "Pm" matches neither case, so the 24-hour clock and no marker stay recorded.
  const Case cases[] = {
      {"2024-01-05", "yyyy-m-d"},
      {"2024/13/05", "yyyy/d/m"},
      {"13/05/24", "d/m/yy"},
      {"5-13-2024", "m-d-yyyy"},
      {"2024-01-05T13:07", "yyyy-m-dTH:m"},
      {"2024-01-05 13:07:09", "yyyy-m-d H:m:s"},
      {"2024-01-05 13:07:09.12", "yyyy-m-d H:m:s.mss"},
      {"2024-01-05 13:07:09.1234", "yyyy-m-d H:m:s.uss"},
      {"2024-01-05 13:07:09.1234567", "yyyy-m-d H:m:s.nss"},
      {"1/5/2024 1:07 pm", "m/d/yyyy h:m ampm"},
      {"1/5/2024 1:07AM", "m/d/yyyy h:mAMPM"},
      {"1/5/2024 1:07 Pm", "m/d/yyyy H:m"},
  };
  DatetimeParser parser;
  for (const Case& c : cases) {
    ASSERT_TRUE(RunOn(parser, Op::Detect, c.text).ok) << c.text;
    EXPECT_EQ(parser.spec.Description(), c.description) << c.text;
    // Detection never sets isValid in the shown code; the test requires it to stay false after
    // each detection.
    EXPECT_FALSE(parser.spec.isValid);
  }
}

TEST(DatetimeParserDetect, NumberScanFields) {
  DatetimeParser parser;
  // "12345678901" exceeds the int32 maximum, so the fraction fails as OutOfRange with all 11
  // digits consumed, which puts scanEnd at the text's end.
  const std::string text = "2024-01-05 13:07:09.12345678901";
  int32_t position = 0;
  EXPECT_FALSE(parser.DetectDatetime(text.data(), static_cast<int32_t>(text.size()), position));
  EXPECT_EQ(parser.scanError, DatetimeParser::ScanError::OutOfRange);
  EXPECT_EQ(parser.lastLength, 11);
  EXPECT_EQ(parser.scanEnd, text.data() + text.size());

  // "x" sits at offset 17 after "13:07:", where a second must start: no digits, length 0.
  const std::string noDigits = "2024-01-05 13:07:x";
  EXPECT_FALSE(parser.DetectDatetime(noDigits.data(), static_cast<int32_t>(noDigits.size()), position));
  EXPECT_EQ(parser.scanError, DatetimeParser::ScanError::NoDigits);
  EXPECT_EQ(parser.lastLength, 0);
  EXPECT_EQ(parser.scanEnd, noDigits.data() + 17);
}

TEST(DatetimeParserDetect, ReadsOnlyTheGivenLength) {
  // The bytes after the length would change the result if they were read.
  const std::string text = "2024-01-05 13:07:09.123456";
  DatetimeParser parser;
  int32_t position = 0;
  // Six characters remain after the date, too few for the fixed " HH:mm:ss" reader; the general
  // reader takes the clock and then finds the end, which ends the time.
  ASSERT_TRUE(parser.DetectDatetime(text.data(), 16, position));  // "2024-01-05 13:07"
  EXPECT_EQ(Fields(parser.value), "2024-01-05 13:07:00.000000000");
  EXPECT_FALSE(parser.DetectDatetime(text.data(), 12, position));  // "2024-01-05 1": the hour needs ":"
  EXPECT_FALSE(parser.DetectDatetime(text.data(), 5, position));
  // A negative length is read as zero, and so is a null text with length 0: both fail the
  // six-character check without reading.
  EXPECT_FALSE(parser.DetectDatetime(text.data(), -1, position));
  EXPECT_FALSE(parser.DetectDatetime(nullptr, 0, position));
}

// Every prefix of longer texts, each in its own exactly-sized buffer.
TEST(DatetimeParserDetect, EveryPrefixStaysInBounds) {
  DatetimeParser parser;
  // Results are ignored; only an out-of-bounds read under the sanitizer or a crash would fail
  // here.
  for (const std::string text : {"2024-01-05 13:07:09.123456789 PM  ", "12/31/1999 11:59:59.999 am",
                                 " 2024-01-05T13:07:09.1234567891"}) {
    for (size_t n = 0; n <= text.size(); ++n) RunOn(parser, Op::Detect, text.substr(0, n));
  }
  // Confirms the reused parser still detects correctly after all those partial inputs.
  EXPECT_TRUE(RunOn(parser, Op::Detect, "12/31/1999 11:59:59.999 am").ok);
}

// Everything a detection leaves behind, the text pointer as an offset.
std::string DetectionState(const DatetimeParser& parser, const char* text, bool ok, int32_t position) {
  const DateTimeSpec& s = parser.spec;
  char state[160];
  // scanEnd is printed as an offset from the shared buffer so that two parsers compare equal, with
  // -1 when no number was read; %td matches the pointer difference type.
  std::snprintf(state, sizeof state,
                "ok=%d pos=%d sep=%d,%d,%d,%d flags=%02x,%04x valid=%d end=%td error=%d length=%d", ok,
                position, s.dateSeparator, s.dateTimeSeparator, s.timeSeparator, s.ampmSeparator, s.dateFlags,
                s.timeFlags, s.isValid, parser.scanEnd == nullptr ? -1 : parser.scanEnd - text,
                static_cast<int>(parser.scanError), parser.lastLength);
  return Fields(parser.value) + " " + state;
}

// DetectDatetime reads its most common shapes at fixed offsets; here the
// general reader alone must leave exactly the same state, over rendered
// values in many shapes and over every truncation and many one-character
// changes of them (each in an exactly-sized buffer).
TEST(DatetimeParserDetect, FixedShapesAgreeWithGeneralReader) {
  // Hand-picked boundaries: year limits, months and days just out of range, separators that
  // disagree, extra digits and trailing markers or spaces.
  std::vector<std::string> texts = {
      "1678-01-01 00:00:00",
      "1677-12-31 23:59:59",
      "2262-12-31 23:59:59",
      "2263-01-01 00:00:00",
      "2024-00-05 13:07:09",
      "2024-12-31 13:07:09",
      "2024-13-05 13:07:09",
      "2024-31-12 13:07:09",
      "2024-32-01 13:07:09",
      "2024-13-13 13:07:09",
      "2024-01-00 13:07:09",
      "2024-02-31 13:07:09",
      "2024-01-05 24:00:00",
      "2024-01-05 23:60:00",
      "2024-01-05 23:59:60",
      "2024-01-05 23:59:59",
      "2024-01-05T13:07:09",
      "2024/01/05T13:07:09",
      "2024/01-05 13:07:09",
      "2024-01-05 13:07:09:10",
      "2024-01-05 13:07:095",
      "2024-01-055 13:07:09",
      "20245-01-05",
      "2024-01-05 13:07:09.",
      "2024-01-05 13:07:09.1234567891",
      "2024-01-05 13:07:09.12345678901",
      "2024-01-05 12:07:09 am",
      "2024-01-05 12:07:09pm",
      "2024-01-05 13:07:09 PM",
      "2024-01-05 00:07:09 AM",
      "2024-01-05 13:07:09  ",
      "2024-01-05 13:07:09 Pm",
      "2024-01-05  13:07:09",
      "2024-01-05 13:07",
      "2024-01-05",
      "0024-01-05",
  };
  const char* formats[] = {"yyyy-mm-dd HH:mm:ss",
                           "yyyy/mm/dd HH:mm:ss",
                           "yyyy-dd-mm HH:mm:ss",
                           "yyyy-mm-ddTHH:mm:ss",
                           "yyyy/dd/mmTHH:mm:ss",
                           "yyyy-mm-dd HH:mm:ss.nss",
                           "yyyy-mm-dd hh:mm:ss.uss AMPM",
                           "yyyy/mm/dd hh:mm:ssampm",
                           "yyyy-mm-dd HH:mm",
                           "yyyy-mm-dd",
                           "mm/dd/yyyy HH:mm:ss",
                           "yyyy-m-d H:m:s"};
  // A fixed seed keeps the generated texts the same on every run.
  std::mt19937_64 rng(11);
  DateTimeSpec spec;
  for (const char* format : formats) {
    ASSERT_TRUE(spec.Set(format));
    for (int i = 0; i < 40; ++i) {
      DateTime value;
      value.FromDatetime64_ns(static_cast<int64_t>(rng()));  // years 1677 to 2262
      texts.push_back(spec.DatetimeToString(value));
    }
  }
  // The length argument keeps the trailing NUL as the 18th character, so a zero byte inside the
  // text is also tried and must match nothing.
  const std::string alphabet("0159-/ T:.aApPmMx\0", 18);
  const auto check = [](const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.size()]);
    std::memcpy(copy.get(), text.data(), text.size());
    const int32_t length = static_cast<int32_t>(text.size());
    // Fresh parsers per text, so neither carries state from an earlier check.
    DatetimeParser fast, general;
    int32_t fastPosition = 0, generalPosition = 0;
    const bool fastOk = fast.DetectDatetime(copy.get(), length, fastPosition);
    const bool generalOk = internal::DetectDatetimeGeneral(general, copy.get(), length, generalPosition);
    // A fatal assertion inside the lambda returns from the lambda only, so the loops go on to the
    // next text.
    ASSERT_EQ(DetectionState(fast, copy.get(), fastOk, fastPosition),
              DetectionState(general, copy.get(), generalOk, generalPosition))
        << '"' << text << '"';
  };
  for (const std::string& text : texts) {
    for (size_t n = 0; n <= text.size(); ++n) check(text.substr(0, n));
    // Each position is replaced by every alphabet character in turn: 18 variants per position.
    for (size_t at = 0; at < text.size(); ++at) {
      for (char c : alphabet) {
        std::string changed = text;
        changed[at] = c;
        check(changed);
      }
    }
  }
}

// Set failing is only reported here, not fatal, so the parser is still returned with whatever spec
// Set left.
DatetimeParser WithSpec(const char* format) {
  DatetimeParser parser;
  EXPECT_TRUE(parser.spec.Set(format)) << format;
  return parser;
}

TEST(DatetimeParserParse, Cases) {
  struct Case {
    const char* format;
    const char* text;
    const char* fields;  // nullptr when the text must be rejected
  };
  // Traces: in ".1xyz" one fraction digit scales to 100000000 and the tail is ignored; without "."
  // a format with a fraction fails; a lone "p" passes because the "m" after it is optional; "pm"
  // written without the format's space fails; "AM" keeps hour 13 because only 12 is changed before
  // noon; in "2024-01-051" the day is last and read without limit, 3 digits; with no year in the
  // format it stays 0.
  const Case cases[] = {
      {"yyyy-mm-dd HH:mm:ss.uss", "2024-01-05 13:07:09.123456", "2024-01-05 13:07:09.123456000"},
      {"yyyy-mm-dd HH:mm:ss.uss", "2024-01-05 13:07:09.1", "2024-01-05 13:07:09.100000000"},
      {"yyyy-mm-dd HH:mm:ss.uss", "  2024-01-05 13:07:09.1xyz", "2024-01-05 13:07:09.100000000"},
      {"yyyy-mm-dd HH:mm:ss.uss", "2024-1-05 13:07:09.123456", nullptr},
      {"yyyy-mm-dd HH:mm:ss.uss", "2024-01-05 13:07:09", nullptr},
      {"yyyy-mm-dd HH:mm:ss.uss", "2024-02-30 13:07:09.1", nullptr},
      {"yyyy-mm-dd HH:mm:ss.uss", "24-01-05 13:07:09.1", nullptr},
      {"yyyy-mm-dd HH:mm:ss.uss", "2024-01-05T13:07:09.1", nullptr},
      {"yyyy-mm-dd HH:mm:ss.uss", "2024-01-05 13:07:09.-1", nullptr},
      {"yyyy-mm-dd HH:mm:ss.uss", "2024-01-05 24:07:09.1", nullptr},
      {"mm/dd/yy hh:mm ampm", "01/05/24 12:07 am", "2024-01-05 00:07:00.000000000"},
      {"mm/dd/yy hh:mm ampm", "01/05/24 01:07 pm", "2024-01-05 13:07:00.000000000"},
      {"mm/dd/yy hh:mm ampm", "01/05/24 01:07 p", "2024-01-05 13:07:00.000000000"},
      {"mm/dd/yy hh:mm ampm", "01/05/24 00:07 am", nullptr},
      {"mm/dd/yy hh:mm ampm", "01/05/24 13:07 pm", nullptr},
      {"mm/dd/yy hh:mm ampm", "01/05/24 01:07pm", nullptr},
      {"mm/dd/yy hh:mm ampm", "01/05/24 01:07 PM", nullptr},
      {"mm/dd/yy hh:mm ampm", "01/05/24 1:07 pm", nullptr},
      {"yyyy-mm-dd HH:mm AMPM", "2024-01-05 13:07 AM", "2024-01-05 13:07:00.000000000"},
      {"yyyy-mm-dd HH:mm AMPM", "2024-01-05 13:07 PM", nullptr},
      {"yyyymmdd", "20240105", "2024-01-05 00:00:00.000000000"},
      {"yyyymmdd", "2024015", nullptr},
      {"yyyymmddHHmmss", "20240105130709", "2024-01-05 13:07:09.000000000"},
      {"yyyymmddTHHmmss.nss", "20240105T130709.000000001", "2024-01-05 13:07:09.000000001"},
      {"ddmmyyyyHHmm", "050120241307", "2024-01-05 13:07:00.000000000"},
      {"yyyy-mm-dd", "2024-01-051", nullptr},
      {"yyyy-mm-dd", "2024-01-05 13:07", "2024-01-05 00:00:00.000000000"},
      {"yyyy-mm-dd", "2024/01/05", nullptr},
      {"yyyy-mm-dd", "1677-12-31", nullptr},
      {"d/m/yy", "5/1/24", "2024-01-05 00:00:00.000000000"},
      {"d/m/yy", "05/01/99", "1999-01-05 00:00:00.000000000"},
      {"d/m/yy", "5/1/2024", nullptr},
      {"d/m/yy", "29/2/23", nullptr},
      {"d/m/yy", "29/2/24", "2024-02-29 00:00:00.000000000"},
      {"yyyy-dd-mm H:m:s", "2024-05-01 1:2:3", "2024-01-05 01:02:03.000000000"},
      {"mm-dd", "01-05 and more", "0000-01-05 00:00:00.000000000"},
  };
  // Each case gets its own parser with the format's spec.
  for (const Case& c : cases) {
    DatetimeParser parser = WithSpec(c.format);
    const Outcome out = RunOn(parser, Op::Parse, c.text);
    EXPECT_EQ(out.ok, c.fields != nullptr) << c.format << " | " << c.text;
    if (c.fields != nullptr) {
      EXPECT_EQ(out.fields, c.fields) << c.format << " | " << c.text;
    }
  }
}

TEST(DatetimeParserParse, PositionAndSpecKept) {
  DatetimeParser parser = WithSpec("mm/dd/yy hh:mm ampm");
  const DateTimeSpec before = parser.spec;
  // The leading space is dropped from the position once the scan finishes: "01/05/24 01:07 pm" is
  // 17 characters, and " rest" is left unread.
  Outcome out = RunOn(parser, Op::Parse, " 01/05/24 01:07 pm rest");
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.position, 17);
  out = RunOn(parser, Op::Parse, "01/05/24 01:07 p");
  EXPECT_EQ(out.position, 16);
  EXPECT_EQ(parser.spec.Description(), before.Description());
  EXPECT_EQ(parser.spec.timeFlags, before.timeFlags);
}

// What a format renders, the same format parses back.
TEST(DatetimeParserParse, ReadsBackWhatTheFormatRenders) {
  const char* formats[] = {"yyyy-mm-dd HH:mm:ss.nss",  "yyyy-mm-dd HH:mm:ss.uss", "yyyy/m/d H:m:s.mss",
                           "dd/mm/yyyy hh:mm:ss ampm", "m-d-yyyy h:m AMPM",       "yyyymmddTHHmmss",
                           "yyyy-dd-mm HH:mm",         "d/m/yy h:mm:ss.nssAMPM",  "ddmmyyyyHHmmss.uss"};
  std::mt19937_64 rng(5);
  for (const char* format : formats) {
    DatetimeParser parser = WithSpec(format);
    // A two-digit year reads back only 1950 to 2049, so the random range is narrowed for such
    // formats.
    const bool twoDigitYear = parser.spec.dateFlags & DateTimeSpec::df_year2;
    // 1950 to 2049 for a two-digit year (2000 would render as "00", which no
    // year reads), else 1678 to 2262.
    const int64_t lo = twoDigitYear ? -631152000000000000 : -9200000000000000000;
    const uint64_t span = twoDigitYear ? 3155760000000000000 : 18400000000000000000u;
    for (int i = 0; i < 3000; ++i) {
      DateTime dt;
      // The offset is added in unsigned arithmetic and converted back, which gives values from lo
      // up to lo + span - 1.
      dt.FromDatetime64_ns(static_cast<int64_t>(static_cast<uint64_t>(lo) + rng() % span));
      if (twoDigitYear && dt.year == 2000) continue;
      const std::string text = parser.spec.DatetimeToString(dt);
      const Outcome out = RunOn(parser, Op::Parse, text);
      ASSERT_TRUE(out.ok) << format << " | " << text;
      // The rendered text keeps only the precision the format has, so the expected value is cut to
      // match: with milliseconds only, 123456789 becomes 123000000.
      DateTime expected = dt;
      const uint16_t flags = parser.spec.timeFlags;
      if (!(flags & DateTimeSpec::tf_second)) expected.second = 0;
      if (!(flags & DateTimeSpec::tf_millis)) {
        expected.nanosecond = 0;
      } else if (!(flags & DateTimeSpec::tf_micros)) {
        expected.nanosecond -= expected.nanosecond % 1000000;
      } else if (!(flags & DateTimeSpec::tf_nanos)) {
        expected.nanosecond -= expected.nanosecond % 1000;
      }
      ASSERT_EQ(out.fields, Fields(expected)) << format << " | " << text;
    }
  }
}

TEST(DatetimeParserParse, ReadsOnlyTheGivenLength) {
  DatetimeParser parser = WithSpec("yyyy-mm-dd HH:mm:ss.nss");
  const std::string text = "2024-01-05 13:07:09.123456789";
  int32_t position = 0;
  // Nineteen characters end right after the seconds, so the "." the nanosecond format needs is
  // missing.
  EXPECT_FALSE(parser.ParseToDatetime(text.data(), 19, position));  // the fraction is cut off
  // Twenty-one characters end at "09.1", whose single digit scales to 100000000.
  EXPECT_TRUE(parser.ParseToDatetime(text.data(), 21, position));
  EXPECT_EQ(Fields(parser.value), "2024-01-05 13:07:09.100000000");
  for (size_t n = 0; n <= text.size(); ++n) RunOn(parser, Op::Parse, text.substr(0, n));
  parser = WithSpec("mm/dd/yy hh:mm AMPM");
  const std::string marked = "01/05/24 01:07 PM";
  for (size_t n = 0; n <= marked.size(); ++n) {
    // At 16 characters the text ends at "P", enough since "M" is optional; at 15 it ends after the
    // space, so no marker letter is found.
    EXPECT_EQ(RunOn(parser, Op::Parse, marked.substr(0, n)).ok, n >= 16) << n;
  }
}

}  // namespace
}  // namespace IO_Datetimes
