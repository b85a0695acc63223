// Writing table cells while a table is filled from text (MiniFradBuilder,
// AddRow, AddColumnDT). Cells sit at any byte offset, so every value is stored
// through the stream format's unaligned little-endian codec.
#pragma once

#include <cstdint>

#include "bytestream/coding.h"
#include "datetime/datetime_parser.h"
#include "table/text_cell.h"

namespace cellinput {

template <typename T>
inline void StoreCell(unsigned char* at, const T& value) {
  bytestream::EncodeScalar(reinterpret_cast<char*>(at), value);
}

// The datetime64 of a date-time text recognised by DetectDatetime, else the
// int64 null. `parser` is reused from cell to cell.
int64_t DatetimeFromText(const char* text, uint64_t length, IO_Datetimes::DatetimeParser& parser);

// Stores `value` as the cell at `cell` of a column of type `type` whose
// storage class is 2 to 5: the converted number, or the class's null when the
// text does not convert or is null. Other classes store nothing.
void StoreFixedFromText(int32_t type, unsigned char* cell, const TextCell& value,
                        IO_Datetimes::DatetimeParser& parser);

}  // namespace cellinput
