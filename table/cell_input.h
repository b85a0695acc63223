// Writing table cells while a table is filled from text (MiniFradBuilder,
// AddRow, AddColumnDT). Cells sit at any byte offset, so every value is stored
// through the stream format's unaligned little-endian codec.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>

#include "bytestream/coding.h"
#include "datetime/datetime_parser.h"
#include "table/column_types.h"
#include "table/text_cell.h"
#include "table/text_to_number.h"

namespace cellinput {

template <typename T>
inline void StoreCell(unsigned char* at, const T& value) {
  bytestream::EncodeScalar(reinterpret_cast<char*>(at), value);
}

// The null sentinel of T's storage class (int32_t, int64_t, float, double).
template <typename T>
constexpr T NullCell() {
  if constexpr (std::same_as<T, int32_t>) return _null_value_int;
  if constexpr (std::same_as<T, int64_t>) return _null_value_bigint;
  if constexpr (std::same_as<T, float>) return std::bit_cast<float>(_null_value_float);
  if constexpr (std::same_as<T, double>) return std::bit_cast<double>(_null_value_bigfloat);
}

// The cell a text gives a column of T's storage class: the number the whole
// text spells (MF::ReadNumber, default syntax), else the class's null; a null
// text gives the null. The table's own rule, as MiniFrad::ConvertCharsToINT
// and ConvertCharsToFLT.
template <typename T>
inline T NumberFromText(const TextCell& text) {
  T value;
  return !text.null && MF::ReadNumber(text.text, value) ? value : NullCell<T>();
}

// The datetime64 of a date-time text recognised by DetectDatetime, else the
// int64 null. `parser` is reused from cell to cell.
int64_t DatetimeFromText(const char* text, uint64_t length, IO_Datetimes::DatetimeParser& parser);

// As above for a cell; a null text gives the int64 null.
inline int64_t DatetimeFromText(const TextCell& text, IO_Datetimes::DatetimeParser& parser) {
  return text.null ? _null_value_bigint : DatetimeFromText(text.text.data(), text.text.size(), parser);
}

// Stores `value` as the cell at `cell` of a column of type `type` whose
// storage class is 2 to 5: the converted number, or the class's null when the
// text does not convert or is null. Other classes store nothing.
void StoreFixedFromText(int32_t type, unsigned char* cell, const TextCell& value,
                        IO_Datetimes::DatetimeParser& parser);

}  // namespace cellinput
