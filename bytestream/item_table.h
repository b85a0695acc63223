// Decoder of the item table shared by text vectors, stream vectors and buffer
// vectors: a count, an offset table and the items' bytes.
#pragma once

#include <cstdint>

#include "bytestream/coding.h"

namespace bytestream {

// Value layout of codes 28 (dt_string_vector), 54 (dt_stream_vector) and 55
// (dt_buffer_vector):
//
//   offset 0        8 bytes           item count C
//   offset 8        8 * (C + 1) bytes offsets O[0] .. O[C], unsigned LE
//   offset 8C + 16  O[C] bytes        the items back to back
//
// O[0] = 0 and item i is data bytes O[i] .. O[i+1] of the area after the
// offsets, so the value is exactly 16 + 8C + O[C] bytes long.
class ItemTable {
 public:
  // Checks the whole table of the `size` value bytes at `value`: the offsets
  // fit, start at 0, never decrease and end exactly at the end of the value.
  // Only then do the accessors below describe the value; nothing they return
  // lies outside it.
  bool Parse(char* value, uint64_t size);
  // The same checks for a table whose count is not stored in front of its
  // offsets (the texts of a 2-D text value): `size` bytes from `offsets` to the
  // end of the value hold O[0] .. O[count] and the items.
  bool ParseOffsets(uint64_t count, char* offsets, uint64_t size);

  uint64_t Count() const { return count_; }
  uint64_t Begin(uint64_t i) const { return DecodeFixed64(offsets_ + 8 * i); }
  uint64_t Length(uint64_t i) const { return Begin(i + 1) - Begin(i); }
  char* Item(uint64_t i) const { return data_ + Begin(i); }

 private:
  uint64_t count_ = 0;
  const char* offsets_ = nullptr;
  char* data_ = nullptr;
};

}  // namespace bytestream
