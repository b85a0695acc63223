// A stored table whose text cell lies outside its text heap, for the readers that must refuse
// such a cell (or write it as a null) rather than read past cMint.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "bytestream/byte_stream.h"
#include "testing/table_builder.h"

namespace testsupport {

// Adds to `stream` the records of a two-row table of one TEXT column "t" over the 4-byte heap
// "abcd": row 0 claims 1 byte at offset 7, past the heap's end; row 1 is "cd".
inline void AddTableWithTextOutsideTheHeap(ByteStream& stream) {
  TableBuilder(2).Text("t", {"ab", "cd"}).AddRecords(stream);
  std::string tile(20, '\0');
  const uint64_t offsets[2] = {7, 2};
  const uint16_t lengths[2] = {1, 2};
  std::memcpy(&tile[0], offsets, sizeof offsets);
  std::memcpy(&tile[16], lengths, sizeof lengths);
  stream.AddBuffer("cTile", tile.data(), tile.size());
}

}  // namespace testsupport
