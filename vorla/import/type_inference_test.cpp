/*
 * Checks vorla import's type inference against fixed expectations: the strict number parsers, the
 * type each mix of values is guessed as, the ISO date-time rule and what RejectDateTimes does, the
 * quick number scan against the full conversions, and merging the guesses of pieces against one
 * guess of the whole. Type codes compare as plain numbers: 2 INT, 3 BIG INT, 5 BIG FLOAT, 20
 * DATETIME, 6 TEXT. Most tests are tables of cases run under SCOPED_TRACE, so a failure names its
 * case.
 */
#include "vorla/import/type_inference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Each row gives the verdicts of ParseInt32, ParseInt64 and ParseFloat64 in turn; forms such as
// ".5", exponents and inf pass only the double parser, and a stray space, comma or hex prefix
// fails all three.
TEST(NumberTexts, StrictForms) {
  const struct {
    const char* text;
    bool int32;
    bool int64;
    bool number;
  } cases[] = {
      {"0", true, true, true},
      {"-17", true, true, true},
      {"+42", true, true, true},
      {"007", true, true, true},
      {"2147483647", true, true, true},
      {"-2147483647", true, true, true},
      {"-2147483648", false, true, true},  // the int32 null value
      {"2147483648", false, true, true},
      {"9223372036854775807", false, true, true},
      {"-9223372036854775808", false, false, true},  // the int64 null value
      {"9223372036854775808", false, false, true},
      {"1.5", false, false, true},
      {"-.5", false, false, true},
      {"1e10", false, false, true},
      {"2.5E-3", false, false, true},
      {"inf", false, false, true},
      {"-Infinity", false, false, true},
      {"nan", false, false, true},
      {"", false, false, false},
      {"+", false, false, false},
      {"-", false, false, false},
      {"+-1", false, false, false},
      {" 1", false, false, false},
      {"1 ", false, false, false},
      {"1,5", false, false, false},
      {"1e", false, false, false},
      {"0x10", false, false, false},
      {"1e999", false, false, false},
      {"abc", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t i32 = 0;
    int64_t i64 = 0;
    double f64 = 0;
    EXPECT_EQ(Vorla::ParseInt32(c.text, i32), c.int32);
    EXPECT_EQ(Vorla::ParseInt64(c.text, i64), c.int64);
    EXPECT_EQ(Vorla::ParseFloat64(c.text, f64), c.number);
  }
  // The table checks only verdicts; these two check values: a leading plus at INT64_MAX, and a
  // fraction with no integer digits.
  int64_t big = 0;
  ASSERT_TRUE(Vorla::ParseInt64("+9223372036854775807", big));
  EXPECT_EQ(big, INT64_MAX);
  double d = 0;
  ASSERT_TRUE(Vorla::ParseFloat64("-.5", d));
  EXPECT_EQ(d, -0.5);
}

struct Guessed {
  int32_t type;
  std::string format;
};

// The format is asked for only when the type is 20, so other types compare with an empty format.
Guessed Guess(const std::vector<const char*>& values) {
  Vorla::ColumnGuess guess;
  for (const char* v : values) guess.Add(v);
  return {guess.Type(), guess.Type() == 20 ? guess.DateTimeFormat() : ""};
}

// In the -2147483648 case, ten digits make it a 64-bit shape, ParseInt32 refuses the int32 null
// value and ParseInt64 takes it, so the column is 3. One-digit months and days ("1/5") keep the
// format at m/d, only padded or two-digit ones give mm/dd, and one padded plus one unpadded month
// make 6.
TEST(ColumnGuess, MixedColumns) {
  const struct {
    const char* name;
    std::vector<const char*> values;
    int32_t type;
    const char* format;
  } cases[] = {
      {"small integers", {"1", "-2", "+3"}, 2, ""},
      {"one 64-bit integer", {"1", "3000000000"}, 3, ""},
      {"int32 null value needs 64 bits", {"-2147483648"}, 3, ""},
      {"integer beyond 64 bits", {"1", "99999999999999999999"}, 5, ""},
      {"integers and decimals", {"1", "2.5"}, 5, ""},
      {"decimals then integers", {"2.5", "1"}, 5, ""},
      {"numbers and a word", {"1", "2.5", "x"}, 6, ""},
      {"word first", {"x", "1"}, 6, ""},
      {"date-times", {"2024-01-05 13:07:09", "2023-12-31 00:00:00"}, 20, "yyyy-mm-dd HH:mm:ss"},
      {"dates", {"2024-01-05", "1999-11-30"}, 20, "yyyy-mm-dd"},
      {"one-digit month and day", {"1/5/2024", "12/31/2024"}, 20, "m/d/yyyy"},
      {"two-digit month and day", {"01/05/2024", "12/31/2024"}, 20, "mm/dd/yyyy"},
      {"day first", {"13/05/2024", "31/01/2024"}, 20, "dd/mm/yyyy"},
      {"fraction", {"2024-01-05T13:07:09.123456"}, 20, "yyyy-mm-ddTHH:mm:ss.uss"},
      {"padded and unpadded month", {"01/05/2024", "1/15/2024"}, 6, ""},
      {"two shapes", {"2024-01-05", "2024/01/05"}, 6, ""},
      {"date and date-time", {"2024-01-05", "2024-01-05 10:00"}, 6, ""},
      {"trailing text", {"2024-01-05x"}, 6, ""},
      {"date and number", {"2024-01-05", "20240105"}, 6, ""},
      {"nothing but nulls", {}, 6, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Guessed g = Guess(c.values);
    EXPECT_EQ(g.type, c.type);
    EXPECT_EQ(g.format, c.format);
  }
}

// Values of no single shape that are all ISO 8601 date-times are DATETIME by the ISO rule: a
// format of the finest fraction present (in 3, 6 or 9 digits) and no zone, the cells being UTC.
TEST(ColumnGuess, IsoDateTimes) {
  // `iso` tells whether the ISO rule decided; the last case is DATETIME by its single shape, so it
  // is false though the type is 20. Fractions go to 3, 6 or 9 digits: 1 and 5 digits give uss, 2
  // digits and none give mss, 7 gives nss.
  const struct {
    const char* name;
    std::vector<const char*> values;
    int32_t type;
    const char* format;
    bool iso;
  } cases[] = {
      {"mixed fraction lengths", {"2024-01-05T13:07:09.1", "2024-01-05T13:07:09.12345"}, 20,
       "yyyy-mm-ddTHH:mm:ss.uss", true},
      {"fractions up to milliseconds", {"2024-01-05T13:07:09.12", "2024-01-05T13:07:09"}, 20,
       "yyyy-mm-ddTHH:mm:ss.mss", true},
      {"seven fraction digits", {"2024-01-05T13:07:09.1234567Z"}, 20, "yyyy-mm-ddTHH:mm:ss.nss", true},
      {"zulu", {"2024-01-05T13:07:09Z", "2024-01-06T00:00:00Z"}, 20, "yyyy-mm-ddTHH:mm:ss", true},
      {"colon and plain offsets", {"2024-01-05 13:07:09+01:00", "2024-01-05 13:07-0130"}, 20,
       "yyyy-mm-dd HH:mm:ss", true},
      {"zoned and unzoned", {"2024-01-05 13:07:09", "2024-01-05 13:07:09Z"}, 20, "yyyy-mm-dd HH:mm:ss", true},
      {"space and T separators", {"2024-01-05 13:07:09Z", "2024-01-05T13:07:09Z"}, 20,
       "yyyy-mm-ddTHH:mm:ss", true},
      {"one value off the grammar", {"2024-01-05T13:07:09Z", "2024-01-05T13:07:09 Z"}, 6, "", false},
      {"negative zero offset", {"2024-01-05T13:07:09-00:00"}, 6, "", false},
      {"lower-case zulu", {"2024-01-05T13:07:09z"}, 6, "", false},
      {"bare date among zoned", {"2024-01-05", "2024-01-05T13:07:09Z"}, 6, "", false},
      {"a number among zoned", {"1", "2024-01-05T13:07:09Z"}, 6, "", false},
      {"zoned then a number", {"2024-01-05T13:07:09Z", "1"}, 6, "", false},
      {"one shape stays with its shape", {"2024-01-05T13:07:09.123456", "2024-01-06T00:00:00.000001"}, 20,
       "yyyy-mm-ddTHH:mm:ss.uss", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vorla::ColumnGuess guess;
    for (const char* v : c.values) guess.Add(v);
    EXPECT_EQ(guess.Type(), c.type);
    EXPECT_EQ(guess.IsoDateTimes(), c.iso);
    if (c.type == 20) {
      EXPECT_EQ(guess.DateTimeFormat(), c.format);
    }
  }
}

// A shaped column whose values did not render back falls to the ISO rule when that holds.
TEST(ColumnGuess, RejectedShapeFallsToIso) {
  // One unzoned date-time meets both the shape and the ISO rule; dropping the shape leaves the ISO
  // rule to keep the column DATETIME with the same format.
  Vorla::ColumnGuess guess;
  guess.Add("2024-01-05 13:07:09");
  ASSERT_FALSE(guess.IsoDateTimes());
  guess.RejectDateTimes();
  EXPECT_EQ(guess.Type(), 20);
  EXPECT_TRUE(guess.IsoDateTimes());
  EXPECT_EQ(guess.DateTimeFormat(), "yyyy-mm-dd HH:mm:ss");
}

// The UTC instant of each ISO text, across day, month, leap-day and year boundaries.
TEST(IsoDateTimes, ReadAsUtc) {
  // Expected values are nanoseconds since 1970-01-01 UTC with the offset taken out:
  // 19:00:00.000000001 at -05:00 is 00:00:00.000000001Z, so 1.
  const struct {
    const char* text;
    int64_t nanos;
  } cases[] = {
      {"1970-01-01T00:00:00", 0},
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01 01:00+01:00", 0},
      {"1969-12-31T23:00:00-0100", 0},
      {"1969-12-31T19:00:00.000000001-05:00", 1},
      {"2024-12-31T23:30:00-01:00", 1735691400000000000},    // 2025-01-01T00:30:00Z
      {"2025-01-01T00:15:00+01:00", 1735686900000000000},    // 2024-12-31T23:15:00Z
      {"2024-03-01T00:30:00.5+0100", 1709249400500000000},   // 2024-02-29T23:30:00.5Z
      {"2024-01-31T22:00:00-05:00", 1706756400000000000},    // 2024-02-01T03:00:00Z
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects -1, so an output the parser never wrote fails the comparison.
    int64_t nanos = -1;
    ASSERT_TRUE(Vorla::ReadIsoDateTime(c.text, nanos));
    EXPECT_EQ(nanos, c.nanos);
  }
  int64_t nanos = 0;
  EXPECT_FALSE(Vorla::ReadIsoDateTime("2024-01-05T24:00:00Z", nanos));
  EXPECT_FALSE(Vorla::ReadIsoDateTime("", nanos));
}

// The guess settles plain integers and decimals by their shape alone; over texts at the edges of
// those shapes, alone and in every pair, it must name the type the full conversions give.
TEST(ColumnGuess, ShapeChecksAgreeWithTheConversions) {
  // The texts sit on the scan's boundaries: 9 and 10 digits (kInt32 to kInt64), 18 and 19 digits
  // (kInt64 to a full conversion), 300 and 301 bytes of decimal, and near misses such as "1.",
  // "1..5" and "+-1.5". The 20-digit "00000000000000000001" is too long for the scan yet is still
  // an INT, so the guess must reach it by conversion.
  const std::string texts[] = {
      "7",
      "-7",
      "+7",
      "999999999",
      "-999999999",
      "1000000000",
      "2147483647",
      "2147483648",
      "-2147483648",
      "00000000000000000001",
      "999999999999999999",
      "-999999999999999999",
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "1.5",
      "-1.5",
      "+1.5",
      "+-1.5",
      "1.",
      ".5",
      "-.5",
      "1..5",
      "1.5x",
      "1.5e3",
      "1e5",
      "-",
      "+",
      "1" + std::string(297, '0') + ".5",  // 300 bytes: a decimal by its shape
      "1" + std::string(308, '0') + ".5",  // beyond the double range, a text
      "0." + std::string(298, '0') + "1",  // 301 bytes: converted
  };
  // The expected type comes from the three parsers alone: the narrowest one that takes every
  // value, else 6.
  const auto expected = [](const std::vector<std::string>& values) {
    bool i32 = true, i64 = true, f64 = true;
    for (const std::string& v : values) {
      int32_t a = 0;
      int64_t b = 0;
      double c = 0;
      i32 = i32 && Vorla::ParseInt32(v, a);
      i64 = i64 && Vorla::ParseInt64(v, b);
      f64 = f64 && Vorla::ParseFloat64(v, c);
    }
    return i32 ? 2 : i64 ? 3 : f64 ? 5 : 6;
  };
  // Every ordered pair, each text with itself included, is checked after the first value and again
  // after the second, so both a lone value and a narrowing by a later one are covered.
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      SCOPED_TRACE(a.substr(0, 24) + " then " + b.substr(0, 24));
      Vorla::ColumnGuess guess;
      guess.Add(a);
      EXPECT_EQ(guess.Type(), expected({a}));
      guess.Add(b);
      EXPECT_EQ(guess.Type(), expected({a, b}));
    }
  }
}

// Unlike the date-time above, a bare date does not meet the ISO rule, so rejecting its shape
// leaves TEXT.
TEST(ColumnGuess, RejectedDateTimesMakeText) {
  Vorla::ColumnGuess guess;
  guess.Add("2024-01-05");
  ASSERT_EQ(guess.Type(), 20);
  guess.RejectDateTimes();
  EXPECT_EQ(guess.Type(), 6);
}

}  // namespace

// A column read in pieces is guessed piece by piece and merged: at every split, the merge
// must give what one guess over all the values gives.
TEST(ColumnGuess, MergedPiecesGuessAsTheWhole) {
  // In the third date column split after two values, the piece holding only "20240105" guesses INT
  // and has ruled out date-times, and the merge's conjunction carries that into the whole, as one
  // guess does.
  const std::vector<std::vector<const char*>> columns = {
      {"1", "-2", "3000000000", "+4"},
      {"1", "2.5", "x"},
      {"x", "1", "2"},
      {"1", "2", "2024-01-05"},
      {"2024-01-05", "2024-01-05", "20240105"},
      {"1/5/2024", "12/31/2024", "3/7/2024"},
      {"01/05/2024", "12/31/2024", "1/15/2024"},
      {"2024-01-05", "2024/01/05", "2024-01-06"},
      {"2024-01-05T13:07:09.1", "2024-01-05 13:07:09.12345Z", "2024-01-05T13:07:09"},
      {"2024-01-05T13:07:09Z", "2024-01-05T13:07:09 Z", "2024-01-06T13:07:09Z"},
      {"2024-01-05T13:07:09.123456", "2024-01-06T00:00:00.000001", "2024-01-07T00:00:00.000002"},
  };
  for (const auto& values : columns) {
    Vorla::ColumnGuess whole;
    for (const char* v : values) whole.Add(v);
    // Splits run from 0 to the size, so each column is also merged with one side empty.
    for (size_t split = 0; split <= values.size(); ++split) {
      SCOPED_TRACE(std::string(values[0]) + ", split at " + std::to_string(split));
      Vorla::ColumnGuess first, empty, second;
      for (size_t i = 0; i < split; ++i) first.Add(values[i]);
      for (size_t i = split; i < values.size(); ++i) second.Add(values[i]);
      // Merging a guess that saw nothing must change nothing; it comes first, so the real merge
      // starts from an untouched guess.
      first.Merge(empty);
      first.Merge(second);
      EXPECT_EQ(first.Type(), whole.Type());
      EXPECT_EQ(first.IsoDateTimes(), whole.IsoDateTimes());
      if (whole.Type() == 20) {
        EXPECT_EQ(first.DateTimeFormat(), whole.DateTimeFormat());
      }
    }
  }
}
