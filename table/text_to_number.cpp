// Conversion of cell texts to int32, int64, float and double cells while a
// table is filled from text. A text that is not exactly one number stores the
// failure value (the column's null) instead; nothing is reported.
#include <charconv>
#include <system_error>

#include <fast_float/fast_float.h>

#include "table/mini_frad.h"

template <typename T>
requires std::same_as<T, int> || std::same_as<T, long>
void MiniFrad::ConvertCharsToINT(T* dst, const char* text, unsigned long length, const T& failure) {
  if (dst == nullptr) return;
  if (text == nullptr || length == 0) {
    *dst = failure;
    return;
  }
  // std::from_chars takes no "+", no blanks and no base prefix, and fails on a
  // value beyond T instead of wrapping.
  const char* end = text + length;
  T value{};
  const std::from_chars_result read = std::from_chars(text, end, value, 10);
  *dst = read.ec == std::errc() && read.ptr == end ? value : failure;
}

template <typename T>
requires std::same_as<T, float> || std::same_as<T, double>
void MiniFrad::ConvertCharsToFLT(T* dst, const char* text, unsigned long length, const T& failure) {
  if (dst == nullptr) return;
  if (text == nullptr || length == 0) {
    *dst = failure;
    return;
  }
  const char* end = text + length;
  T value{};
  const fast_float::from_chars_result read = fast_float::from_chars(text, end, value);
  // Magnitudes beyond T are still numbers: an infinity or a zero of the text's
  // sign. Releases of fast_float from 4.0 on flag them as out of range while
  // storing that value; older ones report success.
  const bool parsed = read.ec == std::errc() || read.ec == std::errc::result_out_of_range;
  *dst = parsed && read.ptr == end ? value : failure;
}

// The four conversions a table uses; no other type is accepted.
template void MiniFrad::ConvertCharsToINT<int>(int*, const char*, unsigned long, const int&);
template void MiniFrad::ConvertCharsToINT<long>(long*, const char*, unsigned long, const long&);
template void MiniFrad::ConvertCharsToFLT<float>(float*, const char*, unsigned long, const float&);
template void MiniFrad::ConvertCharsToFLT<double>(double*, const char*, unsigned long, const double&);
