#include "text/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Restores the process-wide minimum of decimal places after each test.
class NumberFormat : public testing::Test {
 protected:
  void TearDown() override { SLib::STR_ResetMinDecimalPlaces(); }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST_F(NumberFormat, Integers) {
  EXPECT_EQ(SLib::STR_FromNum(int32_t{0}), "0");
  EXPECT_EQ(SLib::STR_FromNum(int32_t{-42}), "-42");
  EXPECT_EQ(SLib::STR_FromNum(std::numeric_limits<int32_t>::min()), "-2147483648");
  EXPECT_EQ(SLib::STR_FromNum(std::numeric_limits<int32_t>::max()), "2147483647");
  EXPECT_EQ(SLib::STR_FromNum(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(SLib::STR_FromNum(int64_t{1234567890123}), "1234567890123");
  EXPECT_EQ(SLib::STR_FromNum(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(SLib::STR_FromNum(uint64_t{0}), "0");
}

struct ShortestCase {
  double value;
  const char* expected;
};

// Shortest text, then noise trimming to at least two decimals.
const ShortestCase kShortestDoubles[] = {
    {0.1 + 0.2, "0.30"},                // "0.30000000000000004"
    {1.9999999999999998, "2.00"},       // a run of nines, last digit noise
    {99.99999999999999, "100.00"},      // a run of nines carried past the front
    {1.0 / 3.0, "0.3333333333333333"},  // no run: unchanged
    {2.5, "2.5"},                       // short texts stay as they are
    {100.0, "100"},                     // no point
    {-10 + 2e-15, "-10.00"},            // "-9.999999999999998"
    {1e21, "1e+21"},                    // exponent notation is not trimmed
    {1.5e100, "1.5e+100"},
    {0.1 + 0.7, "0.80"},  // "0.7999999999999999"
    {1.1 * 1.1, "1.21"},  // "1.2100000000000002"
    {1.0000000000000002, "1.00"},
    {0.1299, "0.1299"},  // two nines are kept...
    {0.12999, "0.13"},   // ...three are taken for noise
    {0.0, "0"},
    {-0.0, "-0"},
    {1e-5, "1e-05"},
    {123.456, "123.456"},
    {kNaN, "nan"},
    {kInf, "inf"},
    {-kInf, "-inf"},
};

TEST_F(NumberFormat, ShortestDouble) {
  for (const ShortestCase& c : kShortestDoubles) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(SLib::STR_FromNum(c.value), c.expected);
    EXPECT_EQ(SLib::STR_FromNumO(c.value), c.expected);
  }
}

TEST_F(NumberFormat, ShortestFloatTrimsAtSixDigits) {
  const struct {
    float value;
    const char* expected;
  } cases[] = {
      {0.3f * 3, "0.90"},        // "0.90000004"
      {1.0000001f, "1.00"},      // "1.0000001"
      {1.0f / 3, "0.33333334"},  // the last digit is noise, the one before is not 0 or 9
      {0.5f, "0.5"},
      {1e30f, "1e+30"},
      {16777216.f, "16777216"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(SLib::STR_FromNum(c.value), c.expected);
  }
}

TEST_F(NumberFormat, MinimumDecimalPlacesIsProcessWide) {
  SLib::STR_ChangeMinDecimalPlaces(4);
  EXPECT_EQ(SLib::STR_FromNum(0.1 + 0.2), "0.3000");
  EXPECT_EQ(SLib::STR_FromNumO(0.1 + 0.2), "0.3000");
  EXPECT_EQ(SLib::STR_FromNum(0.3f * 3), "0.9000");
  // More decimals before the run than the minimum: those are kept.
  EXPECT_EQ(SLib::STR_FromNum(1.1 * 1.1), "1.2100");
  SLib::STR_ChangeMinDecimalPlaces(0);
  EXPECT_EQ(SLib::STR_FromNum(1.9999999999999998), "2");
  EXPECT_EQ(SLib::STR_FromNum(1.1 * 1.1), "1.21");
  SLib::STR_ResetMinDecimalPlaces();
  EXPECT_EQ(SLib::STR_FromNum(0.1 + 0.2), "0.30");
}

TEST_F(NumberFormat, FixedDouble) {
  const struct {
    double value;
    int precision;
    const char* expected;
  } cases[] = {
      {1.005, 2, "1.00"},  // the double lies below 1.005
      {1.5, 3, "1.500"},
      {1.5, 0, "2"},
      {2.5, 0, "2"},  // correctly rounded, ties to even
      {1.5, -1, "1.500000"},
      {-0.125, 2, "-0.12"},
      {0.1 + 0.2, 17, "0.30000000000000004"},
      {1e200, 2, "1.00e+200"},  // too long for fixed: the mantissa gets the precision
      {1e200, 14, "1.00000000000000e+200"},
      {1e200, 15, "1e+200"},
      {-1.5e200, 1, "-1.5e+200"},
      {1.5, 200, "1.5"},  // too long, no exponent: the shortest text
      {1e125, 3, "1.000e+125"},
      {kNaN, 2, "nan"},
      {-kInf, 2, "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(SLib::STR_FromNum(c.value, c.precision), c.expected);
  }
}

TEST_F(NumberFormat, FixedTextUpTo128CharactersIsKept) {
  const std::string fits = SLib::STR_FromNum(1e125, 2);
  EXPECT_EQ(fits.size(), 128u);
  EXPECT_EQ(fits.substr(0, 20), "99999999999999992486");
  EXPECT_EQ(fits.substr(125), ".00");
}

TEST_F(NumberFormat, FixedFloat) {
  const struct {
    float value;
    int precision;
    const char* expected;
  } cases[] = {
      {1.5f, 2, "1.50"},
      {0.1f, 10, "0.1000000015"},
      {1e28f, 3, "9999999442119689768320106496.000"},  // 32 characters: fits
      {1e28f, 4, "1.0000e+28"},
      {1e29f, 2, "1.00e+29"},
      {1e30f, 5, "1.00000e+30"},
      {1e30f, 6, "1e+30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(SLib::STR_FromNum(c.value, c.precision), c.expected);
  }
}

TEST_F(NumberFormat, FixedThenTrimmed) {
  EXPECT_EQ(SLib::STR_FromNum(0.1 + 0.2, 2, 17, 15), "0.30");
  EXPECT_EQ(SLib::STR_FromNum(0.5, 2, 4, 15), "0.50");
  EXPECT_EQ(SLib::STR_FromNum(2.0 / 3.0, 2, 6, 15), "0.666667");
  EXPECT_EQ(SLib::STR_FromNum(1e200, 2, 2, 15), "1.00e+200");
  EXPECT_EQ(SLib::STR_FromNum(0.5f, 2, 4, 6), "0.50");
  EXPECT_EQ(SLib::STR_FromNum(0.3f * 3, 1, 8, 6), "0.9");
  EXPECT_EQ(SLib::STR_FromNum(1e29f, 2, 2, 6), "1.00e+29");
}

}  // namespace
