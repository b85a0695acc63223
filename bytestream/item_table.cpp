// Bounds checks of the item table (see item_table.h for the layout).
#include "bytestream/item_table.h"

namespace bytestream {

bool ItemTable::Parse(char* value, uint64_t size) {
  if (value == nullptr || size < 8) return false;
  return ParseOffsets(DecodeFixed64(value), value + 8, size - 8);
}

bool ItemTable::ParseOffsets(uint64_t count, char* offsets, uint64_t size) {
  // Dividing instead of multiplying keeps 8 * count from wrapping. With size 40, count can be at
  // most 4, which leaves a dataSize of 0.
  if (offsets == nullptr || size < 8 || count > (size - 8) / 8) return false;
  const uint64_t dataSize = size - 8 - 8 * count;
  uint64_t previous = 0;
  if (DecodeFixed64(offsets) != 0) return false;
  for (uint64_t i = 1; i <= count; ++i) {
    const uint64_t offset = DecodeFixed64(offsets + 8 * i);
    if (offset < previous || offset > dataSize) return false;
    previous = offset;
  }
  // Together with O[0] = 0, this makes the items fill the data area exactly, with no trailing
  // bytes.
  if (previous != dataSize) return false;
  // The members change only after every check passes, so a failed parse leaves the previous table
  // in place.
  count_ = count;
  offsets_ = offsets;
  data_ = offsets + 8 + 8 * count;
  return true;
}

}  // namespace bytestream
