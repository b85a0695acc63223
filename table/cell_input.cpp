// Conversion of one text into one fixed-width cell (see cell_input.h), and
// MiniFrad's text-to-number conversions, which follow the same rule.
#include "table/cell_input.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "table/mini_frad.h"

namespace cellinput {

int64_t DatetimeFromText(const char* text, uint64_t length, IO_Datetimes::DatetimeParser& parser) {
  // The parser takes a 32-bit length; a date-time is recognised from its
  // first characters, so a longer text is read as its prefix.
  const auto shown = static_cast<int32_t>(std::min<uint64_t>(length, INT32_MAX));
  int32_t position = 0;
  if (!parser.DetectDatetime(text, shown, position)) return _null_value_bigint;
  int64_t ns = 0;
  parser.value.ToDatetime64_ns(ns);
  return ns;
}

void StoreFixedFromText(int32_t type, unsigned char* cell, const TextCell& value,
                        IO_Datetimes::DatetimeParser& parser) {
  if (!IsKnownColumnType(type)) return;
  switch (column_types_lookup[type].StorageType) {
    case st_int32:
      StoreCell(cell, NumberFromText<int32_t>(value));
      return;
    case st_int64:
      StoreCell(cell,
                type == kDateTimeType ? DatetimeFromText(value, parser) : NumberFromText<int64_t>(value));
      return;
    case st_float:
      StoreCell(cell, NumberFromText<float>(value));
      return;
    case st_double:
      StoreCell(cell, NumberFromText<double>(value));
      return;
    default:
      return;
  }
}

}  // namespace cellinput

template <typename T>
requires std::same_as<T, int> || std::same_as<T, long>
void MiniFrad::ConvertCharsToINT(T* dst, const char* text, unsigned long length, const T& failure) {
  if (dst == nullptr) return;
  if (text == nullptr || !MF::ReadNumber<T>(std::string_view(text, length), *dst)) *dst = failure;
}

template <typename T>
requires std::same_as<T, float> || std::same_as<T, double>
void MiniFrad::ConvertCharsToFLT(T* dst, const char* text, unsigned long length, const T& failure) {
  if (dst == nullptr) return;
  if (text == nullptr || !MF::ReadNumber<T>(std::string_view(text, length), *dst)) *dst = failure;
}

// The four conversions a table uses; no other type is accepted.
template void MiniFrad::ConvertCharsToINT<int>(int*, const char*, unsigned long, const int&);
template void MiniFrad::ConvertCharsToINT<long>(long*, const char*, unsigned long, const long&);
template void MiniFrad::ConvertCharsToFLT<float>(float*, const char*, unsigned long, const float&);
template void MiniFrad::ConvertCharsToFLT<double>(double*, const char*, unsigned long, const double&);
