// Writing table records into a stream that may hold the bytes being written.
// A write can move or replace the stream's record blocks (a contiguous block
// grows, a record of the same key is replaced), so a writer whose source cells
// lie in the target stream builds its records aside and then moves them in.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "bytestream/byte_stream.h"

namespace tablestream {

// True when `p` lies inside one of the record blocks of `stream`.
inline bool PointsInto(const ByteStream& stream, const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  for (const ByteStreamBuffer& record : stream.Records) {
    const auto begin = reinterpret_cast<uintptr_t>(record.Data);
    if (record.Data != nullptr && at >= begin && at - begin < record.Size) return true;
  }
  return false;
}

// Calls `write(stream)`; when one of `sources` points into `stream`, calls it
// on a temporary stream instead and moves the records written there, in
// order, into `stream`.
template <typename Write>
void WriteRecords(ByteStream& stream, std::initializer_list<const void*> sources, const Write& write) {
  bool aliased = false;
  for (const void* p : sources) aliased = aliased || (p != nullptr && PointsInto(stream, p));
  if (!aliased || stream.IsView) {
    write(stream);
    return;
  }
  ByteStream staged(false);
  write(staged);
  for (ByteStreamBuffer& record : staged.Records) stream.AddRecord(record);
}

}  // namespace tablestream
