/*
 * Table-driven tests of the in-place decimal-text edits: each case copies its input, applies one
 * function, and compares the result, while SCOPED_TRACE names the input and its parameters so a
 * failing row stands out among the rest.
 */
#include "text/decimal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PlacesCase {
  std::string text;
  int places;
  std::string expected;
};

TEST(DecimalText, DecimalRound) {
  // Covers carries past the front and past a sign, a dropped 5 rounding up, texts with nothing to
  // drop, a point at the very start, a non-digit in the dropped place and the empty text.
  const PlacesCase cases[] = {
      {"9.996", 2, "10.00"}, {"-9.996", 2, "-10.00"}, {"1.2345", 2, "1.23"},
      {"1.235", 2, "1.24"},  {"0.5", 0, "1"},         {"12", 1, "12"},
      {"1.25", 2, "1.25"},  // nothing beyond the kept part
      {"1.", 0, "1."},      // likewise, the point stays
      {"1.4999", 0, "1"},    {"9.5", 0, "10"},        {"-0.5", 0, "-1"},
      {"0.995", 2, "1.00"},  {"199.96", 1, "200.0"},  {".96", 1, "1.0"},
      {"+9.9", 0, "+10"},    {"1.5", -1, "2"},  // a negative count keeps no decimals
      {"1.2x", 1, "1.2"},                       // only a digit rounds up
      {"", 2, ""},
  };
  for (const PlacesCase& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.places));
    std::string text = c.text;
    SLib::STR_DecimalRound(text, c.places);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(DecimalText, PrecisionTrim) {
  // With maxDigits 30 the 17 decimals of "0.30000000000000004" fall short, so the final 4 is not
  // noise and, being neither 0 nor 9, stops the trim; "5.0" with 1 has only its noise digit after
  // the point.
  const struct {
    std::string text;
    int minPlaces;
    int maxDigits;
    std::string expected;
  } cases[] = {
      {"0.30000000000000004", 2, 15, "0.30"},
      {"0.30000000000000004", 4, 15, "0.3000"},
      {"0.30000000000000004", 2, 30, "0.30000000000000004"},  // last digit not taken for noise
      {"0.5000", 2, 15, "0.50"},
      {"0.5000", 0, 15, "0.5"},
      {"0.666667", 2, 15, "0.666667"},
      {"1.9999999999999998", 2, 15, "2.00"},
      {"99.99999999999999", 2, 15, "100.00"},
      {"-9.999999999999998", 2, 15, "-10.00"},
      {"1.2100000000000002", 2, 15, "1.21"},
      {"0.1299", 2, 15, "0.1299"},  // two nines
      {"0.12999", 2, 15, "0.13"},   // three nines
      {"0.1299", 2, 4, "0.1299"},   // one nine and the noise digit
      {"0.12999", 2, 5, "0.13"},    // two nines and the noise digit
      {"0.10", 2, 15, "0.10"},
      {"100", 2, 15, "100"},
      {"1.", 2, 15, "1."},
      {"5.0", 2, 1, "5.0"},  // nothing before the noise digit
      {"", 2, 15, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.minPlaces) + " / " + std::to_string(c.maxDigits));
    std::string text = c.text;
    SLib::Impl::PrecisionTrim(text, c.minPlaces, c.maxDigits);
    EXPECT_EQ(text, c.expected);
  }
}

struct EditCase {
  std::string text;
  std::string expected;
};

TEST(DecimalText, TrimDecimalZeros) {
  // "100e.5" keeps its point because it lies in the exponent part, and ".0" loses both point and
  // zero, leaving the empty text.
  const EditCase cases[] = {
      {"1.500", "1.5"}, {"10.0", "10"},       {"1.50e+10", "1.5e+10"},
      {"100", "100"},   {"1.0e-05", "1e-05"}, {"0.000", "0"},
      {".0", ""},       {"1.", "1"},          {"100e.5", "100e.5"},
      {"", ""},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    SLib::STR_TrimDecimalZeros(text);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(DecimalText, NumTrimZeros) {
  // Each input runs under both keepZero values; "-0.50" keeps its zero because the sign stops the
  // leading-zero count at once.
  const struct {
    std::string text;
    std::string dropped;  // keepZero false
    std::string kept;     // keepZero true
  } cases[] = {
      {"000.500", ".5", "0.5"},
      {"0100", "100", "100"},
      {"1.000", "1", "1"},
      {"000", "", ""},
      {"", "", ""},
      {"0.0", "0", "0"},
      {"00.00", "00", "00"},
      {"0.", "0", "0"},
      {".50", ".5", "0.5"},
      {"100.0", "100", "100"},
      {"-0.50", "-0.5", "-0.5"},
      {"0012.3400", "12.34", "12.34"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Separate copies keep the second call from seeing the first call's output.
    std::string dropped = c.text;
    SLib::STR_NumTrimZeros(dropped, false);
    EXPECT_EQ(dropped, c.dropped);
    std::string kept = c.text;
    SLib::STR_NumTrimZeros(kept, true);
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(DecimalText, NumCommaSep) {
  // The sign is left out of the grouping, so "-100" gets no comma; the 20-digit input gets six
  // commas.
  const EditCase cases[] = {
      {"1234567.891", "1,234,567.891"},
      {"123", "123"},
      {"999", "999"},
      {"1000", "1,000"},
      {"-123456", "-123,456"},
      {"-1000.5", "-1,000.5"},
      {"-100", "-100"},
      {"+1000", "+1,000"},
      {"0.12345", "0.12345"},
      {"12345678901234567890", "12,345,678,901,234,567,890"},
      {"1e+21", "1e+21"},  // grouping stops at the first character that is not a digit
      {"", ""},
      {"-", "-"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    SLib::STR_NumCommaSep(text);
    EXPECT_EQ(text, c.expected);
  }
}

}  // namespace
