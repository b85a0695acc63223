#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "table/mini_frad.h"
#include "table/text_to_number.h"

namespace {

// Failure values no case converts to, so a failure cannot pass for a number.
constexpr int kIntFail = 123456789;
constexpr long kLongFail = 0x5A5A5A5A5A5A5A5AL;
const float kFloatFail = std::bit_cast<float>(_null_value_float);
const double kDoubleFail = std::bit_cast<double>(_null_value_bigfloat);

// Converts `text` from an exactly sized heap copy, so that a read past the
// length is caught by the sanitizer build.
template <typename T, typename Convert>
T ConvertCopy(const std::string& text, const T& failure, Convert convert) {
  auto copy = std::make_unique<char[]>(text.size());
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  T out{};
  convert(&out, copy.get(), text.size(), failure);
  return out;
}

int ToInt(const std::string& text) {
  return ConvertCopy<int>(text, kIntFail, MiniFrad::ConvertCharsToINT<int>);
}
long ToLong(const std::string& text) {
  return ConvertCopy<long>(text, kLongFail, MiniFrad::ConvertCharsToINT<long>);
}
uint32_t FloatBits(const std::string& text) {
  return std::bit_cast<uint32_t>(ConvertCopy<float>(text, kFloatFail, MiniFrad::ConvertCharsToFLT<float>));
}
uint64_t DoubleBits(const std::string& text) {
  return std::bit_cast<uint64_t>(ConvertCopy<double>(text, kDoubleFail, MiniFrad::ConvertCharsToFLT<double>));
}

TEST(ConvertCharsToINTTest, Int32Texts) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"42", 42},
      {"-0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},  // spells the null value, so reads back as null
      {"2147483648", kIntFail},
      {"-2147483649", kIntFail},
      {"99999999999999999999999", kIntFail},
      {"+5", kIntFail},
      {" 5", kIntFail},
      {"5 ", kIntFail},
      {"5.0", kIntFail},
      {"1e3", kIntFail},
      {"0x10", kIntFail},
      {"1,000", kIntFail},
      {"--5", kIntFail},
      {"-", kIntFail},
      {"", kIntFail},
  };
  for (const Case& c : cases) EXPECT_EQ(ToInt(c.text), c.expected) << '"' << c.text << '"';
  // A zero byte inside the length is not part of a number.
  EXPECT_EQ(ToInt(std::string("5\0", 2)), kIntFail);
}

TEST(ConvertCharsToINTTest, Int64Texts) {
  struct Case {
    const char* text;
    long expected;
  };
  const Case cases[] = {
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", kLongFail},
      {"-9223372036854775809", kLongFail},
      {"4294967296", 4294967296L},
      {"-17", -17},
      {"00000000000000000000000000001", 1},
      {"12a", kLongFail},
      {"", kLongFail},
  };
  for (const Case& c : cases) EXPECT_EQ(ToLong(c.text), c.expected) << '"' << c.text << '"';
}

constexpr uint64_t kDoubleNaN = 0x7FF8000000000000ull;
constexpr uint64_t kDoubleSign = 0x8000000000000000ull;
constexpr uint64_t kDoubleInf = 0x7FF0000000000000ull;
constexpr uint64_t kDoubleFailBits = _null_value_bigfloat;

TEST(ConvertCharsToFLTTest, DoubleTexts) {
  struct Case {
    const char* text;
    uint64_t bits;
  };
  const Case cases[] = {
      {"1e3", std::bit_cast<uint64_t>(1000.0)},
      {"1E+3", std::bit_cast<uint64_t>(1000.0)},
      {"2.5e-1", std::bit_cast<uint64_t>(0.25)},
      {".5", std::bit_cast<uint64_t>(0.5)},
      {"5.", std::bit_cast<uint64_t>(5.0)},
      {"-.5", std::bit_cast<uint64_t>(-0.5)},
      {"-0", kDoubleSign},
      {"0.1", std::bit_cast<uint64_t>(0.1)},
      {"1.7976931348623157e308", std::bit_cast<uint64_t>(std::numeric_limits<double>::max())},
      {"4.9e-324", 1},  // smallest subnormal
      {"-inf", kDoubleSign | kDoubleInf},
      {"Infinity", kDoubleInf},
      {"INF", kDoubleInf},
      {"nan", kDoubleNaN},
      {"NaN", kDoubleNaN},
      {"-nan", kDoubleSign | kDoubleNaN},
      {"nan(x1)", kDoubleNaN},
      {"nan(_A9)", kDoubleNaN},
      {"nan()", kDoubleNaN},
      {"1e400", kDoubleInf},
      {"-1e400", kDoubleSign | kDoubleInf},
      {"1e-400", 0},
      {"-1e-400", kDoubleSign},
      // 2^53 + 1 lies halfway between two doubles: it rounds to the even one,
      // and any digit beyond the 19 read at first tips it upwards.
      {"9007199254740993", std::bit_cast<uint64_t>(9007199254740992.0)},
      {"9007199254740993.0000000000000000000000000001", std::bit_cast<uint64_t>(9007199254740994.0)},
      {"1e", kDoubleFailBits},
      {"1e+", kDoubleFailBits},
      {"0x10", kDoubleFailBits},
      {"1,5", kDoubleFailBits},
      {"+1", kDoubleFailBits},
      {" 1", kDoubleFailBits},
      {"1 ", kDoubleFailBits},
      {".", kDoubleFailBits},
      {"-", kDoubleFailBits},
      {"e5", kDoubleFailBits},
      {"1.2.3", kDoubleFailBits},
      {"infinit", kDoubleFailBits},  // "inf" then stray letters
      {"nan(x", kDoubleFailBits},
      {"nan(x-1)", kDoubleFailBits},
      {"", kDoubleFailBits},
  };
  for (const Case& c : cases) EXPECT_EQ(DoubleBits(c.text), c.bits) << '"' << c.text << '"';
}

TEST(ConvertCharsToFLTTest, FloatTexts) {
  struct Case {
    const char* text;
    uint32_t bits;
  };
  const Case cases[] = {
      {"3.5", std::bit_cast<uint32_t>(3.5f)},
      {"0.1", std::bit_cast<uint32_t>(0.1f)},              // nearest float, not a rounded double
      {"16777217", std::bit_cast<uint32_t>(16777216.0f)},  // ties to even
      {"3.4028235e38", std::bit_cast<uint32_t>(std::numeric_limits<float>::max())},
      {"1e39", 0x7F800000u},
      {"-1e39", 0xFF800000u},
      {"1e-46", 0},
      {"nan", 0x7FC00000u},  // a NaN, but not the null pattern
      {"-nan", 0xFFC00000u},
      {"1.5x", 0xFFFFFFFFu},
      {"", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatBits(c.text), c.bits) << '"' << c.text << '"';
}

// The length bounds the text: a longer buffer is read only up to it, so a
// prefix of a number converts alone and a prefix of a non-number fails.
TEST(ConvertCharsToFLTTest, ReadsOnlyWithinLength) {
  const char text[] = "12345e2nan(x1)";
  struct Case {
    size_t offset, length;
    uint64_t doubleBits;
    long integer;
  };
  const Case cases[] = {
      {0, 2, std::bit_cast<uint64_t>(12.0), 12},
      {0, 5, std::bit_cast<uint64_t>(12345.0), 12345},
      {0, 6, kDoubleFailBits, kLongFail},  // "12345e"
      {0, 7, std::bit_cast<uint64_t>(1234500.0), kLongFail},
      {7, 3, kDoubleNaN, kLongFail},       // "nan"
      {7, 4, kDoubleFailBits, kLongFail},  // "nan("
  };
  for (const Case& c : cases) {
    double d = 0;
    MiniFrad::ConvertCharsToFLT<double>(&d, text + c.offset, c.length, kDoubleFail);
    EXPECT_EQ(std::bit_cast<uint64_t>(d), c.doubleBits) << c.offset << "+" << c.length;
    long l = 0;
    MiniFrad::ConvertCharsToINT<long>(&l, text + c.offset, c.length, kLongFail);
    EXPECT_EQ(l, c.integer) << c.offset << "+" << c.length;
  }
}

// The failure value is written as given, bit for bit, also for a missing text.
TEST(ConvertCharsToFLTTest, FailureIsTheCallersValue) {
  double d = 1;
  MiniFrad::ConvertCharsToFLT<double>(&d, nullptr, 5, kDoubleFail);
  EXPECT_EQ(std::bit_cast<uint64_t>(d), _null_value_bigfloat);
  const float quiet = std::bit_cast<float>(0x7FC00001u);
  float f = 1;
  MiniFrad::ConvertCharsToFLT<float>(&f, "x", 1, quiet);
  EXPECT_EQ(std::bit_cast<uint32_t>(f), 0x7FC00001u);
  int i = 1;
  MiniFrad::ConvertCharsToINT<int>(&i, nullptr, 3, _null_value_int);
  EXPECT_EQ(i, _null_value_int);
}

// The syntax flags widen or narrow the default: a leading "+", and floats
// out of the type's range. The strict form refuses exactly what
// std::from_chars reports as out of range.
TEST(ReadNumberTest, SyntaxFlags) {
  const MF::NumberSyntax plus{.leadingPlus = true};
  const MF::NumberSyntax strict{.leadingPlus = true, .refuseOutOfRange = true};
  struct Case {
    std::string text;
    bool byDefault, withPlus, strictly;
  };
  const std::vector<Case> cases = {
      {"+5", false, true, true},        {"+-5", false, false, false},  {"+", false, false, false},
      {"++5", false, false, false},     {"+inf", false, true, true},   {"1e400", true, true, false},
      {"-1e400", true, true, false},    {"1e-400", true, true, false}, {"0e-400", true, true, true},
      {"0.000e999999", true, true, true}, {"4.9e-324", true, true, true}, {"2e-324", true, true, false},
      {"-Infinity", true, true, true},  {"nan(x_1)", true, true, true}, {"1.8e308", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double value = 0;
    EXPECT_EQ(MF::ReadNumber(c.text, value), c.byDefault);
    EXPECT_EQ(MF::ReadNumber(c.text, value, plus), c.withPlus);
    EXPECT_EQ(MF::ReadNumber(c.text, value, strict), c.strictly);
    const std::string_view unsigned_text = c.text[0] == '+' && c.text.size() > 1 && c.text[1] != '-'
                                               ? std::string_view(c.text).substr(1)
                                               : std::string_view(c.text);
    double twin = 0;
    const auto [end, error] = std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), twin);
    const bool twinRead = error == std::errc() && end == unsigned_text.data() + unsigned_text.size();
    EXPECT_EQ(c.strictly, twinRead);
    if (twinRead && MF::ReadNumber(c.text, value, strict)) {
      EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(twin));
    }
  }
  int32_t i = 7;
  EXPECT_TRUE(MF::ReadNumber("+12", i, plus));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(MF::ReadNumber("+2147483648", i, strict));
  EXPECT_EQ(i, 12);  // unchanged on refusal
}

}  // namespace
