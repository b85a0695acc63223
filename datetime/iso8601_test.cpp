// ISO 8601 reading and writing: known instants and shapes, refused texts,
// round trips, shifted rendering, and a cross-check against the C library's
// UTC calendar.
#include "datetime/iso8601.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testing/alloc_count.h"

namespace IO_Datetimes {
namespace {

using Zone = Iso8601Shape::Zone;

// The two ends of the int64 nanosecond count; the valid cases expect them to match the first and
// last datetime64 instants exactly.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Sets every field without any check, so the invalid-shape test can build shapes that IsValid
// refuses. The offset defaults to 0, which is the only offset IsValid accepts for kNone and kZulu.
Iso8601Shape Shape(char separator, bool seconds, int digits, Zone zone, int offset = 0) {
  Iso8601Shape shape;
  shape.separator = separator;
  shape.hasSeconds = seconds;
  shape.fractionDigits = static_cast<uint8_t>(digits);
  shape.zone = zone;
  shape.offsetMinutes = static_cast<int16_t>(offset);
  return shape;
}

// Spells out every field for failure messages. The zone prints as its underlying number in
// enumerator order: 0 none, 1 Zulu, 2 colon offset, 3 plain offset.
std::string Describe(const Iso8601Shape& s) {
  return std::string("sep '") + s.separator + "' seconds " + std::to_string(s.hasSeconds) + " digits " +
         std::to_string(s.fractionDigits) + " zone " + std::to_string(static_cast<int>(s.zone)) + " offset " +
         std::to_string(s.offsetMinutes);
}

// One accepted text, its UTC nanosecond count and the shape the parser must report. The format
// test reads the same rows the other way, so each text must be the one text its shape renders.
struct ValidCase {
  const char* text;
  int64_t ns;
  Iso8601Shape shape;
};

// Expected counts computed apart from this code (Python's datetime).
const ValidCase kValid[] = {
    {"2024-01-31T12:00:00Z", 1706702400000000000, Shape('T', true, 0, Zone::kZulu)},
    {"2024-01-31 12:00", 1706702400000000000, Shape(' ', false, 0, Zone::kNone)},
    {"1970-01-01T00:00:00", 0, Shape('T', true, 0, Zone::kNone)},
    {"1969-12-31T23:59:59.999999999Z", -1, Shape('T', true, 9, Zone::kZulu)},
    {"2024-02-29T23:59:59.5+05:30", 1709231399500000000, Shape('T', true, 1, Zone::kColonOffset, 330)},
    {"2000-02-29 00:00:00.123-0800", 951811200123000000, Shape(' ', true, 3, Zone::kPlainOffset, -480)},
    {"2023-12-31T23:30:00-01:00", 1704069000000000000, Shape('T', true, 0, Zone::kColonOffset, -60)},
    {"2024-03-01T00:15+23:59", 1709165760000000000, Shape('T', false, 0, Zone::kColonOffset, 1439)},
    {"2021-06-15T08:09:10.000100Z", 1623744550000100000, Shape('T', true, 6, Zone::kZulu)},
    {"2021-06-15 08:09:10.05", 1623744550050000000, Shape(' ', true, 2, Zone::kNone)},
    {"1900-01-01T00:00:00+00:00", -2208988800000000000, Shape('T', true, 0, Zone::kColonOffset, 0)},
    {"2100-12-31T23:59:59+0000", 4133980799000000000, Shape('T', true, 0, Zone::kPlainOffset, 0)},
    {"1899-12-31T23:59:59.1234567-2359", -2208902460876543300,
     Shape('T', true, 7, Zone::kPlainOffset, -1439)},
    // The ends of the datetime64 range, and local times beyond them.
    {"1677-09-21T00:12:43.145224192Z", kMin, Shape('T', true, 9, Zone::kZulu)},
    {"2262-04-11T23:47:16.854775807Z", kMax, Shape('T', true, 9, Zone::kZulu)},
    {"2262-04-12T01:00:00+02:00", 9223369200000000000, Shape('T', true, 0, Zone::kColonOffset, 120)},
    {"1677-09-20T23:00-01:30", -9223371000000000000, Shape('T', false, 0, Zone::kColonOffset, -90)},
};

// Besides the count and shape, each parsed shape must pass IsValid, since the formatter renders
// nothing for a shape that fails it.
TEST(Iso8601, ParsesInstantAndShape) {
  for (const ValidCase& c : kValid) {
    int64_t ns = 0;
    Iso8601Shape shape;
    ASSERT_TRUE(ParseIso8601(c.text, ns, shape)) << c.text;
    EXPECT_EQ(ns, c.ns) << c.text;
    EXPECT_EQ(shape, c.shape) << c.text << ": " << Describe(shape);
    EXPECT_TRUE(shape.IsValid()) << c.text;
  }
}

// Checks both overloads on every row. The string starts as "old" to show that the text replaces
// its contents instead of being appended.
TEST(Iso8601, FormatGivesBackTheParsedText) {
  for (const ValidCase& c : kValid) {
    char out[kIso8601MaxLength];
    EXPECT_EQ(std::string(out, FormatIso8601(c.ns, c.shape, out)), c.text);
    std::string text = "old";
    ASSERT_TRUE(FormatIso8601(c.ns, c.shape, text));
    EXPECT_EQ(text, c.text);
  }
}

TEST(Iso8601, RefusesMalformedAndOutOfRangeTexts) {
  // The list mixes grammar faults, fields out of range, NUL bytes (built with an explicit length
  // so the string keeps them) and instants just outside datetime64. For example, the upper end
  // with "-00:01" puts UTC one minute later than the local time, past kMax. Years 0000 and 9999
  // have four digits but lie outside the range.
  const std::string invalid[] = {
      "",
      "2024",
      "2024-01-31",  // a bare date
      "2024-01-31T",
      "2024-1-31T00:00",
      "24-01-31T00:00",
      "+2024-01-31T00:00",
      "2024/01/31T00:00",
      "2024-00-10T00:00",
      "2024-13-10T00:00",
      "2024-01-00T00:00",
      "2024-01-32T00:00",
      "2024-04-31T00:00",
      "2023-02-29T00:00",  // not a leap year
      "1900-02-29T00:00",  // century, not a leap year
      "2024-01-31t00:00",
      "2024-01-31_00:00",
      "2024-01-31  00:00",
      "2024-01-31T24:00",
      "2024-01-31T23:60",
      "2024-01-31T23:59:60",  // no leap second
      "2024-01-31T1:00",
      "2024-01-31T12:5",
      "2024-01-31T12.30",
      "2024-01-31T12:30:5",
      "2024-01-31T12:30:45.",  // a point without digits
      "2024-01-31T12:30:45.1234567890",
      "2024-01-31T12:30.5",  // a fraction without seconds
      "2024-01-31T12:30:45,5",
      "2024-01-31T12:30:45.12a",
      "2024-01-31T12:30:45z",
      "2024-01-31T12:30:45Z ",
      " 2024-01-31T12:30:45",
      "2024-01-31T12:30:45+24:00",
      "2024-01-31T12:30:45+05:60",
      "2024-01-31T12:30:45+05",  // hours-only offset
      "2024-01-31T12:30:45+5:30",
      "2024-01-31T12:30:45+053",
      "2024-01-31T12:30:45+05:3",
      "2024-01-31T12:30:45+05:300",
      "2024-01-31T12:30:45-00:00",
      "2024-01-31T12:30:45-0000",
      "2024-01-31T12:30:45 +05:30",
      "2024-01-31T12:30:45+05:30Z",
      "2024-01-31T12:30:45Z+05:30",
      std::string("2024-01-31T12:30:45\0", 20),
      std::string("2024-01-31T12:30\0:45", 20),
      // Instants outside datetime64.
      "2262-04-11T23:47:16.854775808Z",
      "1677-09-21T00:12:43.145224191Z",
      "2262-04-11T23:47:16.854775807-00:01",
      "1677-09-21T00:12:43.145224192+00:01",
      "0000-01-01T00:00",
      "9999-12-31T23:59",
  };
  // Only the result is checked, because the header leaves `ns` and `shape` unspecified on false.
  for (const std::string& text : invalid) {
    int64_t ns = 0;
    Iso8601Shape shape;
    EXPECT_FALSE(ParseIso8601(text, ns, shape)) << '"' << text << '"';
  }
}

// Every prefix of a full text is refused except those that are complete
// texts themselves; the cut is made in a copy of exactly that length, so a
// read past the end shows under the sanitizers.
TEST(Iso8601, PrefixesAreRefusedUnlessComplete) {
  // completeLengths lists the prefix lengths that are whole texts themselves. In the first case
  // these are 16 ("…T12:30"), 19 (":45"), 21 to 23 (one to three fraction digits) and 29 (the full
  // offset). Every length between 24 and 28 is refused as a partial offset.
  struct Case {
    std::string text;
    std::set<size_t> completeLengths;
  };
  const Case cases[] = {
      {"2024-01-31T12:30:45.123+05:30", {16, 19, 21, 22, 23, 29}},
      {"2024-01-31 12:30:45.123456789-0800", {16, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 34}},
      {"2024-01-31T12:30:45Z", {16, 19, 20}},
  };
  for (const Case& c : cases) {
    for (size_t length = 0; length <= c.text.size(); ++length) {
      // The allocation has one extra byte so that it is never empty, even at length 0. copy writes
      // only the prefix, and the view passed on covers exactly those bytes.
      const std::unique_ptr<char[]> cut(new char[length + 1]);
      c.text.copy(cut.get(), length);
      int64_t ns = 0;
      Iso8601Shape shape;
      // The parse must succeed exactly when this length is in the set.
      EXPECT_EQ(ParseIso8601(std::string_view(cut.get(), length), ns, shape),
                c.completeLengths.count(length) == 1)
          << c.text.substr(0, length);
    }
  }
}

// Parses a text, moves the instant by `shift` nanoseconds and renders it in the parsed shape. The
// date and time must roll over days, months, years and leap days while separator, precision and
// zone stay fixed.
TEST(Iso8601, ShiftedInstantsKeepTheShape) {
  constexpr int64_t kSecond = 1000000000;
  struct Case {
    const char* text;
    int64_t shift;
    const char* expected;
  };
  // The last four rows show truncation toward the past. In a minutes-only shape, 12:30 plus 59 s
  // still prints 12:30, but 12:30 minus 1 ns prints 12:29.
  const Case cases[] = {
      {"2024-01-31T23:59:59.5+05:30", kSecond, "2024-02-01T00:00:00.5+05:30"},
      {"2024-02-28 23:30", 3600 * kSecond, "2024-02-29 00:30"},
      {"2023-02-28 23:30", 3600 * kSecond, "2023-03-01 00:30"},
      {"2023-12-31T23:59:59.999Z", 1000000, "2024-01-01T00:00:00.000Z"},
      {"2024-06-30T22:00-0230", 3600 * kSecond, "2024-06-30T23:00-0230"},
      {"2024-01-01T00:00:00-01:00", -3600 * kSecond, "2023-12-31T23:00:00-01:00"},
      {"2024-03-01T00:00:00+0100", -86400 * kSecond, "2024-02-29T00:00:00+0100"},
      {"1970-01-01T00:00:00.000000001", -2, "1969-12-31T23:59:59.999999999"},
      // What the shape cannot hold is dropped toward the past.
      {"2024-01-31T12:30", 59 * kSecond, "2024-01-31T12:30"},
      {"2024-01-31T12:30", -1, "2024-01-31T12:29"},
      {"2024-01-31T12:30:00.000Z", -1, "2024-01-31T12:29:59.999Z"},
      {"1970-01-01T00:00:00Z", -1, "1969-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    int64_t ns = 0;
    Iso8601Shape shape;
    ASSERT_TRUE(ParseIso8601(c.text, ns, shape)) << c.text;
    std::string out;
    // Every sum here stays far inside int64, and the shape is one the parser produced, so
    // FormatIso8601 must succeed.
    ASSERT_TRUE(FormatIso8601(ns + c.shift, shape, out));
    EXPECT_EQ(out, c.expected) << c.text << " + " << c.shift;
  }
}

TEST(Iso8601, InvalidShapesRenderNothing) {
  // One shape for each rule IsValid keeps, in order: a bad separator, more than 9 fraction digits,
  // a fraction without seconds, an offset with no zone, an offset with Zulu, 24:00 on either side
  // of kMaxOffsetMinutes, and a zone value outside the enum.
  const Iso8601Shape shapes[] = {
      Shape('x', true, 0, Zone::kNone),
      Shape('T', true, 10, Zone::kNone),
      Shape('T', false, 3, Zone::kNone),
      Shape('T', true, 0, Zone::kNone, 60),
      Shape('T', true, 0, Zone::kZulu, -60),
      Shape('T', true, 0, Zone::kColonOffset, 24 * 60),
      Shape('T', true, 0, Zone::kPlainOffset, -24 * 60),
      Shape('T', true, 0, static_cast<Zone>(7)),
  };
  for (const Iso8601Shape& shape : shapes) {
    EXPECT_FALSE(shape.IsValid()) << Describe(shape);
    char out[kIso8601MaxLength];
    EXPECT_EQ(FormatIso8601(0, shape, out), 0u) << Describe(shape);
    // The "kept" contents must survive, because the string overload returns false before it
    // assigns anything.
    std::string text = "kept";
    EXPECT_FALSE(FormatIso8601(0, shape, text));
    EXPECT_EQ(text, "kept");
  }
}

// The text and buffers are made before the first count, and the assertions come after the second.
// Only the parse and the buffer format fall inside the counted span, which must contain no
// allocation.
TEST(Iso8601, ParseAndBufferFormatDoNotAllocate) {
  const std::string text = "2024-02-29T23:59:59.123456789+05:30";
  int64_t ns = 0;
  Iso8601Shape shape;
  char out[kIso8601MaxLength];
  const size_t before = testsupport::AllocationCount();
  const bool parsed = ParseIso8601(text, ns, shape);
  const size_t length = FormatIso8601(ns, shape, out);
  EXPECT_EQ(testsupport::AllocationCount(), before);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(std::string(out, length), text);
}

// Random instants from 1900 to 2100 in random shapes: the rendered text is
// the one gmtime_r gives for the local time at the offset, and reading it back
// gives the instant cut to the shape's resolution, counted by timegm.
TEST(Iso8601, AgreesWithTheCLibrary) {
  // tm_year counts from 1900 and tm_mon from 0, so these are 1900-01-01 and 2100-12-31. timegm
  // reads the fields as UTC, and adding 86399 reaches the last second of 2100.
  std::tm first{};
  first.tm_year = 0;
  first.tm_mday = 1;
  std::tm last{};
  last.tm_year = 200;
  last.tm_mon = 11;
  last.tm_mday = 31;
  const std::time_t from = timegm(&first);
  const std::time_t to = timegm(&last) + 86399;
  // A fixed seed makes any failing instant and shape repeat on every run.
  std::mt19937_64 random(20240131);
  std::uniform_int_distribution<int64_t> seconds(from, to);
  std::uniform_int_distribution<int32_t> nanos(0, 999999999);
  std::uniform_int_distribution<int32_t> digits(0, 9);
  std::uniform_int_distribution<int32_t> offsets(-Iso8601Shape::kMaxOffsetMinutes,
                                                 Iso8601Shape::kMaxOffsetMinutes);
  std::uniform_int_distribution<int32_t> zones(0, 3);
  for (int i = 0; i < 20000; ++i) {
    const int64_t second = seconds(random);
    const int32_t nano = nanos(random);
    const auto zone = static_cast<Zone>(zones(random));
    const bool offsetZone = zone == Zone::kColonOffset || zone == Zone::kPlainOffset;
    // Every fifth shape drops the seconds, and with them any fraction, since the digits draw is
    // skipped. The separator alternates between 'T' and ' '.
    const bool hasSeconds = i % 5 != 0;
    const Iso8601Shape shape = Shape(i % 2 == 0 ? 'T' : ' ', hasSeconds, hasSeconds ? digits(random) : 0,
                                     zone, offsetZone ? offsets(random) : 0);

    // The local time in seconds is UTC plus the offset. gmtime_r splits it into the calendar
    // fields the formatter is expected to print.
    const std::time_t local = static_cast<std::time_t>(second + shape.offsetMinutes * 60);
    std::tm tm{};
    ASSERT_NE(gmtime_r(&local, &tm), nullptr);
    char expected[64];
    // `at` tracks the characters written so far. Each later snprintf appends at that point and
    // adds its returned count.
    int at = std::snprintf(expected, sizeof expected, "%04d-%02d-%02d%c%02d:%02d", tm.tm_year + 1900,
                           tm.tm_mon + 1, tm.tm_mday, shape.separator, tm.tm_hour, tm.tm_min);
    int32_t keptNanos = 0;
    if (hasSeconds) at += std::snprintf(expected + at, sizeof expected - at, ":%02d", tm.tm_sec);
    if (shape.fractionDigits > 0) {
      int32_t scale = 1;
      // scale is 10^(9 - digits). For example, with 3 digits and nano 123456789, scale is 1000000:
      // the text shows "123", and keptNanos is 123000000, the part a parse can recover.
      for (int d = shape.fractionDigits; d < 9; ++d) scale *= 10;
      keptNanos = nano / scale * scale;
      at += std::snprintf(expected + at, sizeof expected - at, ".%0*d",
                          static_cast<int>(shape.fractionDigits), nano / scale);
    }
    const int magnitude = shape.offsetMinutes < 0 ? -shape.offsetMinutes : shape.offsetMinutes;
    // A zero offset gets '+', matching the parser's refusal of "-00:00" and "-0000".
    const char sign = shape.offsetMinutes < 0 ? '-' : '+';
    if (zone == Zone::kZulu) at += std::snprintf(expected + at, sizeof expected - at, "Z");
    if (zone == Zone::kColonOffset)
      at += std::snprintf(expected + at, sizeof expected - at, "%c%02d:%02d", sign, magnitude / 60,
                          magnitude % 60);
    if (zone == Zone::kPlainOffset)
      at += std::snprintf(expected + at, sizeof expected - at, "%c%02d%02d", sign, magnitude / 60,
                          magnitude % 60);

    // Seconds from 1900 to 2100 times 10^9 stay well inside int64, so this product cannot
    // overflow.
    const int64_t ns = second * 1000000000 + nano;
    std::string text;
    ASSERT_TRUE(FormatIso8601(ns, shape, text));
    ASSERT_EQ(text, expected) << ns << " " << Describe(shape);

    // timegm of the fields read back, minus the offset, is the cut instant.
    tm.tm_sec = hasSeconds ? tm.tm_sec : 0;
    // timegm of the printed fields, less the offset and plus the kept nanoseconds, is the instant
    // truncated to the shape. When the shape has no seconds, tm_sec was zeroed just above, so this
    // is the start of the minute.
    const int64_t cut =
        (static_cast<int64_t>(timegm(&tm)) - shape.offsetMinutes * 60) * 1000000000 + keptNanos;
    int64_t back = 0;
    Iso8601Shape backShape;
    ASSERT_TRUE(ParseIso8601(text, back, backShape)) << text;
    ASSERT_EQ(back, cut) << text;
    // The parser must also report the very shape used to render, including an offset zone with
    // offsetMinutes 0.
    ASSERT_EQ(backShape, shape) << text;
  }
}

}  // namespace
}  // namespace IO_Datetimes
