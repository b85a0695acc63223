// Texts of single values for the diagnostic dump, and the mapping from a
// scalar or text type code to its C++ element type.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "bytestream/data_type.h"

namespace bytestream {

// Appends `value` as "%f" (six decimals), as printf would.
void AppendFixed(std::string& out, double value);

// Appends one element: integers in decimal (8-bit ones as numbers), float
// and double as "%f", texts in double quotes with nothing escaped.
template <typename T>
void AppendElementText(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    out += '"';
    out += value;
    out += '"';
  } else if constexpr (std::is_floating_point_v<T>) {
    AppendFixed(out, value);
  } else {
    out += std::to_string(value);
  }
}

// Calls f(T{}) with the element type of a scalar or text code (dt_int8 ..
// dt_string) and returns true; false for any other code.
template <typename F>
bool WithElementType(uint8_t code, F&& f) {
  switch (code) {
    case dt_int8:
      f(static_cast<signed char>(0));
      return true;
    case dt_uint8:
      f(static_cast<unsigned char>(0));
      return true;
    case dt_int16:
      f(static_cast<short>(0));
      return true;
    case dt_uint16:
      f(static_cast<unsigned short>(0));
      return true;
    case dt_int32:
      f(0);
      return true;
    case dt_uint32:
      f(0u);
      return true;
    case dt_int64:
      f(0l);
      return true;
    case dt_uint64:
      f(0ul);
      return true;
    case dt_float:
      f(0.0f);
      return true;
    case dt_double:
      f(0.0);
      return true;
    case dt_string:
      f(std::string());
      return true;
    default:
      return false;
  }
}

}  // namespace bytestream
