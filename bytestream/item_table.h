// Encoder and decoder of the item table shared by text vectors, stream vectors and buffer
// vectors: a count, an offset table and the items' bytes.
#pragma once

#include <cstdint>
#include <vector>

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

// Value size of an item table over items of these lengths (16 + 8C + the sum
// of the lengths); false when that does not fit in 64 bits.
inline bool ItemTableSize(const std::vector<uint64_t>& lengths, uint64_t& size) {
  if (lengths.size() > (UINT64_MAX - 16) / 8) return false;
  uint64_t total = 16 + 8 * lengths.size();
  for (const uint64_t length : lengths) {
    if (length > UINT64_MAX - total) return false;
    total += length;
  }
  size = total;
  return true;
}

// Writes the offsets O[0] .. O[n] of n items and makes room for the items
// behind them, one item at a time: the one encoder of the offset table.
class ItemTableWriter {
 public:
  // `offsets` holds 8 * (n + 1) offset bytes followed by the items.
  ItemTableWriter(char* offsets, uint64_t n) : offset_(offsets), data_(offsets + 8 * (n + 1)) {
    EncodeFixed64(offset_, 0);
  }
  // Records the next item's end offset and returns where its `length` bytes go.
  char* Next(uint64_t length) {
    end_ += length;
    offset_ += 8;
    EncodeFixed64(offset_, end_);
    char* item = data_;
    data_ += length;
    return item;
  }
  // The first byte after the items written so far.
  char* End() const { return data_; }

 private:
  char* offset_;
  char* data_;
  uint64_t end_ = 0;
};

}  // namespace bytestream
