// Encoder and decoder of the stream envelope: the record count and position
// table in front of the records. This layout is the table file format.
#pragma once

#include <cstdint>
#include <vector>

#include "bytestream/coding.h"

namespace bytestream {

// Stream layout. Every integer is unsigned 64-bit little-endian; there is no
// magic number, version, checksum, padding, alignment or end marker.
//
//   offset 0          8 bytes           record count N
//   offset 8          8 * (N + 1) bytes pos[0] .. pos[N], absolute offsets from
//                                       the first byte of the stream
//   offset 8N + 16    pos[N] - pos[0]   the N records back to back (record
//                                       layout: record_format.h)
//
// pos[0] = 8N + 16, record i spans pos[i] .. pos[i+1], pos[N] is the total
// length. An empty stream is exactly 16 bytes: count 0 and position 16.
inline constexpr uint64_t kEmptyStreamSize = 16;

// Bytes taken by the count and the position table of N records (8N + 16);
// false when that does not fit in 64 bits.
inline bool PositionTableSize(uint64_t count, uint64_t& size) {
  if (count > (UINT64_MAX - kEmptyStreamSize) / 8) return false;
  size = 8 * count + kEmptyStreamSize;
  return true;
}

inline uint64_t DecodeCount(const char* stream) {
  return DecodeFixed64(stream);
}
inline uint64_t DecodePosition(const char* stream, uint64_t i) {
  return DecodeFixed64(stream + 8 + 8 * i);
}

// Writes the count (positions.size() - 1) and the positions at `stream`, which
// holds at least 8 * (positions.size() + 1) bytes. `positions` is not empty.
inline void EncodePositionTable(char* stream, const std::vector<uint64_t>& positions) {
  EncodeFixed64(stream, positions.size() - 1);
  for (uint64_t i = 0; i < positions.size(); ++i) EncodeFixed64(stream + 8 + 8 * i, positions[i]);
}

// The envelope test: at least 8 bytes, a position table that fits, and a last
// position equal to the length. Records are not looked at.
inline bool HasValidEnvelope(const char* stream, uint64_t len) {
  if (stream == nullptr || len < 8) return false;
  uint64_t table = 0;
  if (!PositionTableSize(DecodeCount(stream), table) || table > len) return false;
  return DecodePosition(stream, DecodeCount(stream)) == len;
}

}  // namespace bytestream
