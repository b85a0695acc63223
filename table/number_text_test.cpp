#include "table/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

// The texts must equal %g at the given precision (std::to_chars in general
// format) trimmed by PrecisionTrim, whatever path produced them.
template <typename Real>
std::string Expected(Real value, int precision, int minPlaces) {
  char buffer[128];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision).ptr;
  std::string text(buffer, end);
  if (text.find('e') == std::string::npos) MF::PrecisionTrim(text, minPlaces);
  return text;
}

template <typename Real>
void ExpectGeneralFormat(Real value, std::initializer_list<int> precisions) {
  for (const int precision : precisions) {
    for (const int minPlaces : {0, 3}) {
      std::string out;
      if constexpr (sizeof(Real) == 8) {
        MF::DoubleToString(value, out, minPlaces, precision);
      } else {
        MF::FloatToString(value, out, minPlaces, precision);
      }
      ASSERT_EQ(out, Expected(value, precision, minPlaces))
          << std::hexfloat << value << " precision " << precision << " minPlaces " << minPlaces;
    }
  }
}

TEST(NumberTextTest, MatchesGeneralFormatOverManyValues) {
  // Edges of the notations, rounding carries, midpoints of the shortest digits.
  std::vector<double> doubles = {1e-5,
                                 9.9999e-5,
                                 1e-4,
                                 0.5,
                                 1,
                                 9.5,
                                 99.99,
                                 99.96,
                                 9.96,
                                 1.96,
                                 1e11,
                                 1e12,
                                 1e15,
                                 123456.7,
                                 5e-324,
                                 1.7976931348623157e308,
                                 -0.001,
                                 0.1 + 0.2,
                                 999999999999.5,
                                 999999999999.6,
                                 999999.7,
                                 0.1234567890125,
                                 9.9999999999995,
                                 99999.95,
                                 1.00000000000005,
                                 0.000123456789012345,
                                 0.00099999999999999,
                                 1e100,
                                 1.5e-100};
  std::mt19937_64 random(20240131);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = random();
    doubles.push_back(std::bit_cast<double>(bits));  // any pattern
    doubles.push_back(static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000) /
                      1000);  // decimals
    doubles.push_back(std::ldexp(static_cast<double>(bits >> 11), -53) * std::pow(10.0, int(bits % 30) - 10));
  }
  for (const double d : doubles) {
    ExpectGeneralFormat(d, {1, 2, 6, 12, 15, 16, 17});
    ExpectGeneralFormat(static_cast<float>(d), {1, 3, 6, 7, 9, 12, 15});
  }
  // Values next to a midpoint of `precision` digits, where the last digit is
  // decided by bits beyond the double's product with a power of ten.
  for (int i = 0; i < 20000; ++i) {
    const int precision = i % 2 == 0 ? 15 : 12;
    const std::string digits =
        std::to_string(random() % 900000000000000 + 100000000000000).substr(0, precision) + "5";
    const size_t point = static_cast<size_t>(1 + i % 7);
    const std::string text = digits.substr(0, point) + "." + digits.substr(point);
    double near = 0;
    std::from_chars(text.data(), text.data() + text.size(), near);
    ExpectGeneralFormat(near, {precision});
    ExpectGeneralFormat(std::nextafter(near, 0.0), {precision});
    ExpectGeneralFormat(std::nextafter(near, 1e300), {precision});
  }
  // Floats across the decades printed in fixed notation, every mantissa bit random.
  for (int i = 0; i < 200000; ++i) {
    const uint32_t bits = static_cast<uint32_t>(random());
    const float f =
        std::ldexp(1.0f + static_cast<float>(bits & 0x7FFFFF) * 0x1p-23f, int(bits >> 23) % 37 - 14);
    ExpectGeneralFormat(f, {6, 7, 15});
  }
}

}  // namespace
