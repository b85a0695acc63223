/*
 * Checks the number-text routines against std::to_chars, used here as the reference. DecimalRound
 * and PrecisionTrim are compared with fixed tables. FloatToString, DoubleToString and
 * DoubleToChars are compared with general-format output trimmed by PrecisionTrim.
 * ShortestDoubleToChars and IntegerToChars are compared with the plain std::to_chars overloads.
 * Each test starts with hand-picked edge values and then adds values from seeded std::mt19937_64
 * generators, so a failure repeats from run to run. The helpers Expected, ExpectGeneralFormat,
 * ExpectShortest and ExpectShortestAround hold the comparisons and buffer-bound checks that
 * several tests share.
 */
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
#include <string_view>
#include <vector>

namespace {

// One table row: the input text, the places or minPlaces argument, and the text expected
// afterwards. `places` is passed as is, so negative values are tested too.
struct RoundCase {
  const char* in;
  int places;
  const char* out;
};

TEST(DecimalRoundTest, RoundsHalfUpAndCarries) {
  // Rounding works on the digits of the text, not on a binary value. "2.675" gives "2.68" because
  // the cut digit 5 rounds up. "9.99" at one place rounds 9.9 up to 10.0, a carry out of the first
  // digit, so "1" is inserted, after the "-" in the negative case. "5.", "1.25" at 9 places and
  // "12345" have nothing past the cut and come back unchanged.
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
  // At 0 places the cut digit is the "2", so "1.2x" rounds down to "1". At 1 place the cut byte is
  // "x" and it rounds up.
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
  // With minPlaces 0, trailing zeros and a bare "." are dropped, so "9." becomes "9" and "."
  // becomes empty. With minPlaces 3 or 4, the kept places are padded or held with zeros, as
  // "12.000" shows.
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
    // Only checks that a negative minimum never lengthens the text. The exact result is not fixed.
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
  // Float rows use 6 significant digits and double rows use 12. Thus 1234567 as a float already
  // needs exponent notation, while 123456789012 still fits fixed notation as a double.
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
  // NaN texts come straight from the formatter, including the sign of a negated NaN.
  MF::FloatToString(std::nanf(""), out, 0, 6);
  EXPECT_EQ(out, "nan");
  MF::DoubleToString(-std::nan(""), out, 0, 12);
  EXPECT_EQ(out, "-nan");
}

TEST(NumberTextTest, ReusesTheCallersBufferAndIgnoresOldContent) {
  // A capacity of 100 is already above kDoubleTextBuffer, so no growth is needed. The data pointer
  // must stay the same across both calls, and the 'x' filler must not leak into the text.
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
  // At 80 significant digits the exponent text of denorm_min is longer than the 64-character
  // double buffer.
  MF::DoubleToString(std::numeric_limits<double>::denorm_min(), out, 0, 80);  // 80 digits: > 64 bytes
  EXPECT_EQ(out, "NULL");
}

// The texts must equal %g at the given precision (std::to_chars in general
// format) trimmed by PrecisionTrim, whatever path produced them.
template <typename Real>
std::string Expected(Real value, int precision, int minPlaces) {
  // The reference model: general format at `precision`, which matches %g, then PrecisionTrim only
  // when no exponent appears.
  char buffer[128];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision).ptr;
  std::string text(buffer, end);
  if (text.find('e') == std::string::npos) MF::PrecisionTrim(text, minPlaces);
  return text;
}

template <typename Real>
void ExpectGeneralFormat(Real value, std::initializer_list<int> precisions) {
  // Each precision is tried with minPlaces 0 and 3. ASSERT stops at the first mismatch, and
  // hexfloat prints the exact bits of the failing value.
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
  // Three families per draw: raw bit patterns (which reach NaN, infinities and subnormals),
  // thousandths from -1000 to 1000, and a 53-bit fraction in [0, 1) scaled by 10^-10 to 10^19.
  // Each double is also tested as a float, at float precisions.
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
    // The random integer always has 15 digits. Its first `precision` digits plus an appended "5"
    // make a decimal midpoint one digit past the precision. For example, with precision 12 and
    // point 3, the text is "123.4567890125".
    const int precision = i % 2 == 0 ? 15 : 12;
    const std::string digits =
        std::to_string(random() % 900000000000000 + 100000000000000).substr(0, precision) + "5";
    // The point lands after 1 to 7 integer digits, so the midpoint moves across decades.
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
    // The exponent is (bits >> 23) % 37 - 14, giving powers of two from 2^-14 to 2^22, times a
    // mantissa in [1, 2).
    const float f =
        std::ldexp(1.0f + static_cast<float>(bits & 0x7FFFFF) * 0x1p-23f, int(bits >> 23) % 37 - 14);
    ExpectGeneralFormat(f, {6, 7, 15});
  }
}

// Edges of the fixed-notation fast path: decades and their neighbours, carries
// that add a digit, the lowest fixed magnitude, both signs.
TEST(NumberTextTest, MatchesGeneralFormatAtDecadeEdges) {
  // 0.0001048576 has 2^20 in its places: more binary than decimal trailing zeros.
  std::vector<double> doubles = {9.5,
                                 99.5,
                                 0.00995,
                                 999999.5,
                                 9999995,
                                 0.099999999999995,
                                 0.00099999999999995,
                                 1.00000000000001,
                                 1.000000000009,
                                 2.0000000000009,
                                 0.1 + 0.7,
                                 0.0001048576};
  // For each power of ten from 10^-6 to 10^17, the power itself is pushed twice on the first step,
  // then its two neighbours on each side.
  for (int exponent = -6; exponent <= 17; ++exponent) {
    const double power = std::pow(10.0, exponent);
    double below = power;
    double above = power;
    for (int step = 0; step < 3; ++step) {
      doubles.push_back(below);
      doubles.push_back(above);
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, 1e300);
    }
  }
  for (const double d : doubles) {
    // Both signs run through every value, so the "-" prefix is checked on each path.
    for (const double signed_ : {d, -d}) {
      ExpectGeneralFormat(signed_, {1, 2, 3, 6, 12, 14, 15, 16, 17});
      ExpectGeneralFormat(static_cast<float>(signed_), {1, 2, 6, 7});
    }
  }
}

// A buffer too small for the text gives 0 and is not written past its end.
TEST(NumberTextTest, ShortBufferGivesZeroAndStaysInside) {
  for (const double value : {0.0482864236268, -394.82, 1e-5, 123456.7, 0.1 + 0.2, 1234.56999999}) {
    // The bound is the untrimmed text, not the trimmed one. For 1234.56999999 the 12-digit text
    // "1234.56999999" is 13 characters but trims to "1234.57". So every capacity from 0 to 12 must
    // give 0, although 7 would hold the result.
    const std::string expected = Expected(value, 12, 0);
    char untrimmed[64];
    const auto end =
        std::to_chars(untrimmed, untrimmed + sizeof untrimmed, value, std::chars_format::general, 12).ptr;
    const auto untrimmedLength = static_cast<size_t>(end - untrimmed);
    for (size_t capacity = 0; capacity <= untrimmedLength; ++capacity) {
      char buffer[64];
      // The '#' filler detects any byte written at or past `capacity`.
      std::memset(buffer, '#', sizeof buffer);
      const size_t length = MF::DoubleToChars(value, buffer, capacity, 0, 12);
      if (capacity < untrimmedLength) {
        EXPECT_EQ(length, 0u) << value << " capacity " << capacity;
      } else {
        EXPECT_EQ(std::string(buffer, length), expected) << value;
      }
      for (size_t i = capacity; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], '#') << value << " capacity " << capacity;
    }
  }
}

// ShortestDoubleToChars writes what the plain std::to_chars writes; with a
// smaller buffer it gives 0 and leaves the bytes past the buffer alone.
void ExpectShortest(double value) {
  // Both signs are checked. After the full-size call, the buffer is refilled with '#'. Then the
  // call is repeated one byte short, which must return 0 and leave bytes from that index onward
  // untouched. Finally the call is made with the exact length, which must succeed.
  for (const double signedValue : {value, -value}) {
    char expected[64];
    const auto end = std::to_chars(expected, expected + sizeof expected, signedValue).ptr;
    const auto expectedLength = static_cast<size_t>(end - expected);
    char buffer[64];
    const size_t length = MF::ShortestDoubleToChars(signedValue, buffer, sizeof buffer);
    ASSERT_EQ(std::string_view(buffer, length), std::string_view(expected, expectedLength))
        << std::hexfloat << signedValue;
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(MF::ShortestDoubleToChars(signedValue, buffer, expectedLength - 1), 0u)
        << std::hexfloat << signedValue;
    for (size_t i = expectedLength - 1; i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], '#') << std::hexfloat << signedValue;
    ASSERT_EQ(MF::ShortestDoubleToChars(signedValue, buffer, expectedLength), expectedLength);
  }
}

TEST(ShortestDoubleToCharsTest, MatchesToCharsOnEdgeCases) {
  const double cases[] = {0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                          std::numeric_limits<double>::infinity(), std::nan(""),
                          // fixed and scientific of equal or nearly equal length
                          0.001, 0.0001, 0.0012, 0.00001234, 1e5, 12e4, 1e10, 1234567e10,
                          123456789012345680000.0,
                          // integers above 2^53 printed in fixed notation
                          12345678901234500000.0, 123456789012e8, 9007199254740992.0, 9007199254740994.0,
                          9007199254740991.0, 1e15, 1e16, 1e17, 123456789012345.0, 1234567890123456.0,
                          // 15 digits and the 16- and 17-digit values next to them
                          0.1 + 0.2, 0.3, 394.82, 0.0482864236268, 1.00000000000001, 9.99999999999999,
                          999999999999999.0, 0.1 + 0.7, 2.675, 1.5,
                          // edges of the decade table
                          1e-8, 1e-7, 1e-6, 1e22, 1e23, 1e36, 1e37, 9.999999999999999e36};
  for (const double value : cases) ExpectShortest(value);
}

// ExpectShortest for `value` and the three doubles on either side of it.
void ExpectShortestAround(double value) {
  // On the first step both sides test `value` itself, then three neighbours are tested on each
  // side. For negative inputs, moving toward 0.0 and toward 1e300 still gives one neighbour on
  // each side.
  double below = value;
  double above = value;
  for (int step = 0; step < 4; ++step) {
    ExpectShortest(below);
    ExpectShortest(above);
    below = std::nextafter(below, 0.0);
    above = std::nextafter(above, 1e300);
  }
}

TEST(ShortestDoubleToCharsTest, MatchesToCharsOverManyValues) {
  std::mt19937_64 random(20261217);
  // Powers of ten from 10^-30 to 10^30 and their neighbours, across notation changes and exponent
  // lengths.
  for (int exponent = -30; exponent <= 30; ++exponent) ExpectShortestAround(std::pow(10.0, exponent));
  // Powers of two, where the gap to the double below is half the gap above.
  for (int exponent = -70; exponent <= 70; ++exponent) ExpectShortestAround(std::ldexp(1.0, exponent));
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = random();
    // The sign bit is cleared because ExpectShortest already tests the negation.
    ExpectShortest(std::bit_cast<double>(bits & ~(uint64_t{1} << 63)));  // any pattern
    // A random mantissa across the decades the fast path handles.
    ExpectShortest(std::ldexp(static_cast<double>(bits >> 11), -53) * std::pow(10.0, int(bits % 50) - 10));
    // k has at most 10 digits. Dividing by 100, or by 10^n with n = (bits >> 58) % 23 from 0 to
    // 22, gives short decimals at many magnitudes.
    const auto k = static_cast<double>(bits % 10000000000);
    ExpectShortest(k / 100);                                                           // money-like
    ExpectShortest(k / std::pow(10.0, int(bits >> 58) % 23));                          // k / 10^n
    ExpectShortest(static_cast<double>(bits % 100000 * 100000) / 1e5);                 // five places
    // Integers from 10^15 to just below 10^17, where most are above 2^53 and round to a nearby
    // double before formatting.
    ExpectShortest(static_cast<double>(1000000000000000 + bits % 99000000000000000));  // 1e15..1e17
    // Near 2^53, doubles above the threshold are spaced 2 apart, while those below are spaced 1
    // apart.
    ExpectShortest(9007199254740992.0 + static_cast<double>(int(bits % 64) - 32));     // 2^53 +- 32
  }
}

// IntegerToChars writes what std::to_chars writes: every digit count, both signs, the ends.
TEST(IntegerToCharsTest, MatchesToChars) {
  std::vector<int64_t> values = {0, 1, -1, 9, 10, 99, 100, std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max(), std::numeric_limits<int32_t>::min()};
  uint64_t power = 1;
  // For each digit count from 1 to 19, the value power - 1 is the largest with one fewer digit and
  // power is the smallest with `digits` digits. Both are pushed with their negations, so the first
  // round adds 0 and 1.
  for (int digits = 1; digits <= 19; ++digits, power *= 10) {
    for (const int64_t near : {static_cast<int64_t>(power) - 1, static_cast<int64_t>(power)}) {
      values.push_back(near);
      values.push_back(-near);
    }
  }
  std::mt19937_64 random(17);
  // An arithmetic right shift by 0 to 63 bits spreads random values of both signs over every
  // magnitude.
  for (int i = 0; i < 100000; ++i) values.push_back(static_cast<int64_t>(random()) >> (random() % 64));
  for (const int64_t value : values) {
    char expected[24];
    const std::string_view want(expected, static_cast<size_t>(std::to_chars(expected, expected + 24, value).ptr - expected));
    // 24 characters leaves room beyond the 20 that IntegerToChars needs.
    char out[24];
    ASSERT_EQ(std::string_view(out, MF::IntegerToChars(value, out)), want) << value;
  }
}

}  // namespace
