// Conversion of one text into one fixed-width cell (see cell_input.h).
#include "table/cell_input.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "table/column_types.h"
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
  const char* text = value.null ? nullptr : value.text.data();
  const uint64_t length = value.null ? 0 : value.text.size();
  switch (column_types_lookup[type].StorageType) {
    case st_int32: {
      int v = _null_value_int;
      if (!value.null) MiniFrad::ConvertCharsToINT<int>(&v, text, length, _null_value_int);
      StoreCell(cell, v);
      return;
    }
    case st_int64: {
      long v = _null_value_bigint;
      if (!value.null && type == kDateTimeType) {
        v = DatetimeFromText(text, length, parser);
      } else if (!value.null) {
        MiniFrad::ConvertCharsToINT<long>(&v, text, length, _null_value_bigint);
      }
      StoreCell(cell, v);
      return;
    }
    case st_float: {
      const auto null = std::bit_cast<float>(_null_value_float);
      float v = null;
      if (!value.null) MiniFrad::ConvertCharsToFLT<float>(&v, text, length, null);
      StoreCell(cell, v);
      return;
    }
    case st_double: {
      const auto null = std::bit_cast<double>(_null_value_bigfloat);
      double v = null;
      if (!value.null) MiniFrad::ConvertCharsToFLT<double>(&v, text, length, null);
      StoreCell(cell, v);
      return;
    }
    default:
      return;
  }
}

}  // namespace cellinput
