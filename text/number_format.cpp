// Numbers written as decimal text with std::to_chars, and the trimming of
// floating-point noise applied to the shortest and fixed forms.
#include "text/number_format.h"

#include <atomic>
#include <charconv>

#include "text/decimal_text.h"

namespace SLib {

namespace {

constexpr int kDefaultMinDecimalPlaces = 2;

// Read by every shortest conversion; atomic so that a change from another
// thread is a plain race on the result, not undefined behaviour.
std::atomic<int> SLIB_MIN_DECIMAL_PLACES{kDefaultMinDecimalPlaces};

template <typename Int>
std::string IntegerText(Int value) {
  char buffer[24];  // 20 digits and a sign at most
  const std::to_chars_result out = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, out.ptr);
}

template <typename Float>
std::string ShortestText(Float value) {
  char buffer[64];  // the longest shortest double, "-2.2250738585072014e-308", has 24
  const std::to_chars_result out = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (out.ec != std::errc()) return "Invalid";
  return std::string(buffer, out.ptr);
}

// The fixed text of `value` when it fits kBufferSize characters; else the
// shortest text, whose mantissa is given the precision when that is at most
// kMaxMantissaPrecision.
template <typename Float, size_t kBufferSize, int kMaxMantissaPrecision>
std::string FixedText(Float value, int precision) {
  char buffer[kBufferSize];
  const std::to_chars_result fixed =
      std::to_chars(buffer, buffer + kBufferSize, value, std::chars_format::fixed, precision);
  if (fixed.ec == std::errc()) return std::string(buffer, fixed.ptr);
  std::string text = ShortestText(value);
  const size_t exponent = text.find('e');
  if (exponent == std::string::npos || precision > kMaxMantissaPrecision) return text;
  double mantissa = 0;
  const std::from_chars_result read = std::from_chars(text.data(), text.data() + exponent, mantissa);
  if (read.ec != std::errc()) return text;
  return STR_FromNum(mantissa, precision) + text.substr(exponent);
}

std::string NoiseTrimmed(std::string text, int minPlaces, int maxDigits) {
  if (text.find('e') == std::string::npos) Impl::PrecisionTrim(text, minPlaces, maxDigits);
  return text;
}

constexpr int kDoubleMaxDigits = 15;
constexpr int kFloatMaxDigits = 6;

}  // namespace

std::string STR_FromNum(int32_t value) {
  return IntegerText(value);
}
std::string STR_FromNum(int64_t value) {
  return IntegerText(value);
}
std::string STR_FromNum(uint64_t value) {
  return IntegerText(value);
}

std::string STR_FromNum(double value, int precision) {
  return FixedText<double, 128, 14>(value, precision);
}

std::string STR_FromNum(float value, int precision) {
  return FixedText<float, 32, 5>(value, precision);
}

std::string STR_FromNum(double value, int minPlaces, int precision, int maxDigits) {
  return NoiseTrimmed(STR_FromNum(value, precision), minPlaces, maxDigits);
}

std::string STR_FromNum(float value, int minPlaces, int precision, int maxDigits) {
  return NoiseTrimmed(STR_FromNum(value, precision), minPlaces, maxDigits);
}

std::string STR_FromNum(double value) {
  return NoiseTrimmed(ShortestText(value), SLIB_MIN_DECIMAL_PLACES.load(std::memory_order_relaxed),
                      kDoubleMaxDigits);
}

std::string STR_FromNum(float value) {
  return NoiseTrimmed(ShortestText(value), SLIB_MIN_DECIMAL_PLACES.load(std::memory_order_relaxed),
                      kFloatMaxDigits);
}

std::string STR_FromNumO(double value) {
  return STR_FromNum(value);
}

void STR_ChangeMinDecimalPlaces(int minPlaces) {
  SLIB_MIN_DECIMAL_PLACES.store(minPlaces, std::memory_order_relaxed);
}

void STR_ResetMinDecimalPlaces() {
  STR_ChangeMinDecimalPlaces(kDefaultMinDecimalPlaces);
}

}  // namespace SLib
