// Bounds checks of the row table of 2-D values (see vector_format.h).
#include "bytestream/vector_format.h"

namespace bytestream {

bool RowTable::Parse(const char* value, uint64_t size) {
  if (value == nullptr || size < 8) return false;
  const uint64_t rows = DecodeFixed64(value);
  // Bounds R so that 8 + 8R never exceeds size without computing 8R, which could wrap: size 40
  // allows R up to 4.
  if (rows > (size - 8) / 8) return false;
  uint64_t total = 0;
  for (uint64_t i = 0; i < rows; ++i) {
    const uint64_t length = DecodeFixed64(value + 8 + 8 * i);
    if (length > UINT64_MAX - total) return false;
    total += length;
  }
  // Members change only on success, and lengths_ points into the caller's bytes.
  rows_ = rows;
  total_ = total;
  lengths_ = value + 8;
  return true;
}

uint64_t RowTable::Start(uint64_t row) const {
  uint64_t start = 0;
  // Linear in row: each call re-sums the lengths before it.
  for (uint64_t i = 0; i < row; ++i) start += Length(i);
  return start;
}

}  // namespace bytestream
