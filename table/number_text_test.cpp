#include "table/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

struct RoundCase {
  const char* in;
  int places;
  const char* out;
};

TEST(DecimalRoundTest, RoundsHalfUpAndCarries) {
  const RoundCase cases[] = {
      {"3.14159", 2, "3.14"}, {"2.675", 2, "2.68"},   {"9.99", 1, "10.0"}, {"-9.99", 1, "-10.0"},
      {"5.25", 0, "5"},       {"5.", 0, "5."},        {"1.25", 9, "1.25"}, {"12345", 1, "12345"},
      {"0.95", 1, "1.0"},     {"199.96", 1, "200.0"}, {"1.4", 0, "1"},     {"", 0, ""},
      {"-0.5", 0, "-1"},      {"7.5", -1, "7"},       {"7.5", -2, "1"},    {"7.5", -5, "7.5"},
  };
  for (const RoundCase& c : cases) {
    std::string text = c.in;
    MF::DecimalRound(text, c.places);
    EXPECT_EQ(text, c.out) << c.in << " places " << c.places;
  }
}

TEST(DecimalRoundTest, AnyByteAboveFourRoundsUp) {
  // The digit after the cut is compared as a byte, so letters round up too.
  std::string text = "1.2x";
  MF::DecimalRound(text, 0);
  EXPECT_EQ(text, "1");
  text = "1.2x";
  MF::DecimalRound(text, 1);
  EXPECT_EQ(text, "1.3");
  text = "1.2\xff";
  MF::DecimalRound(text, 1);
  EXPECT_EQ(text, "1.3");
}

TEST(PrecisionTrimTest, ShortensTrailingRunsOfZerosAndNines) {
  const RoundCase cases[] = {
      {"0.100000000001", 0, "0.1"},
      {"1234.56999999", 0, "1234.57"},
      {"1234.5699", 0, "1234.5699"},  // the cut falls beyond the end
      {"0.1999", 0, "0.2"},
      {"2.5091", 0, "2.51"},
      {"12.0000001", 0, "12"},
      {"-9.9999999999", 0, "-10"},
      {"42", 0, "42"},
      {"2.50", 0, "2.5"},
      {"2.5", 3, "2.5"},
      {"12.0000001", 3, "12.000"},
      {"0.100000000001", 4, "0.1000"},
      {".", 0, ""},
      {"9.", 0, "9"},
  };
  for (const RoundCase& c : cases) {
    std::string text = c.in;
    MF::PrecisionTrim(text, c.places);
    EXPECT_EQ(text, c.out) << c.in << " minPlaces " << c.places;
  }
}

TEST(PrecisionTrimTest, SurvivesNegativeMinimumPlaces) {
  for (const char* in : {"0.5", "9.99", "-0.000", "."}) {
    std::string text = in;
    MF::PrecisionTrim(text, -100);
    EXPECT_LE(text.size(), std::strlen(in)) << in;
  }
}

TEST(NumberTextTest, FloatsUseSixDigitsAndDoublesTwelve) {
  struct Case {
    double value;
    bool isFloat;
    const char* out;
  };
  const Case cases[] = {
      {0.1, true, "0.1"},
      {2.5, true, "2.5"},
      {100, true, "100"},
      {1234567, true, "1.23457e+06"},  // exponent texts are not trimmed
      {-0.0, true, "-0"},
      {0.3, false, "0.3"},
      {1234.56999999, false, "1234.57"},
      {-9.9999999999, false, "-10"},
      {0.00001, false, "1e-05"},
      {0.25, false, "0.25"},
      {1e15, false, "1e+15"},
      {123456789012.0, false, "123456789012"},
      {std::numeric_limits<double>::infinity(), false, "inf"},
  };
  for (const Case& c : cases) {
    std::string out;
    if (c.isFloat) {
      MF::FloatToString(static_cast<float>(c.value), out, 0, 6);
    } else {
      MF::DoubleToString(c.value, out, 0, 12);
    }
    EXPECT_EQ(out, c.out) << c.value;
  }
}

TEST(NumberTextTest, NaNIsWrittenAsTheFormatterWritesIt) {
  std::string out;
  MF::FloatToString(std::nanf(""), out, 0, 6);
  EXPECT_EQ(out, "nan");
  MF::DoubleToString(-std::nan(""), out, 0, 12);
  EXPECT_EQ(out, "-nan");
}

TEST(NumberTextTest, ReusesTheCallersBufferAndIgnoresOldContent) {
  std::string out(100, 'x');
  MF::DoubleToString(0.5, out, 0, 12);
  EXPECT_EQ(out, "0.5");
  const char* data = out.data();
  MF::DoubleToString(-123.25, out, 0, 12);
  EXPECT_EQ(out, "-123.25");
  EXPECT_EQ(out.data(), data);  // the capacity was reused
}

TEST(NumberTextTest, PrecisionTooLargeForTheBufferGivesNull) {
  std::string out;
  MF::DoubleToString(std::numeric_limits<double>::denorm_min(), out, 0, 80);  // 80 digits: > 64 bytes
  EXPECT_EQ(out, "NULL");
}

}  // namespace
