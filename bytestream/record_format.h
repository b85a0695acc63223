// Encoder and decoder of the record header: the layout shared by a record in
// memory (ByteStreamBuffer) and a record inside a stream.
#pragma once

#include <cstdint>
#include <string_view>

#include "bytestream/coding.h"
#include "bytestream/data_type.h"

namespace bytestream {

// One record is one block of bytes:
//
//   offset 0      1 byte    type code (ByteStreamDataType, 0 to 57)
//   offset 1      8 bytes   key length K, unsigned little-endian
//   offset 9      K bytes   key bytes, no terminator (any bytes, K may be 0)
//   offset 9 + K  the rest  value bytes: value size = block size - 9 - K
//
// No padding, no alignment: every multi-byte field is read and written
// unaligned through coding.h.
inline constexpr uint64_t kRecordHeaderSize = 9;

// Block size of a record with this key length and value size; false when the
// sum does not fit in 64 bits.
inline bool RecordBlockSize(uint64_t keyLength, uint64_t valueSize, uint64_t& size) {
  if (keyLength > UINT64_MAX - kRecordHeaderSize) return false;
  const uint64_t header = kRecordHeaderSize + keyLength;
  if (valueSize > UINT64_MAX - header) return false;
  size = header + valueSize;
  return true;
}

// Writes type, key length and key at `dst`, which holds at least 9 + key.size() bytes.
inline void EncodeRecordHeader(char* dst, uint8_t type, std::string_view key) {
  dst[0] = static_cast<char>(type);
  EncodeFixed64(dst + 1, key.size());
  if (!key.empty()) std::memcpy(dst + kRecordHeaderSize, key.data(), key.size());
}

// The header fields of a well-formed record block.
struct RecordHeader {
  uint8_t type = dt_none;
  uint64_t keyLength = 0;
  uint64_t valueSize = 0;
  uint64_t ValueOffset() const { return kRecordHeaderSize + keyLength; }
};

// Decodes the header of the `size` bytes at `block`. True exactly when the
// record is well-formed: the block exists, holds at least 9 + K bytes, and its
// type code is at most 57. Reads nothing outside the block.
inline bool DecodeRecordHeader(const char* block, uint64_t size, RecordHeader& out) {
  if (block == nullptr || size < kRecordHeaderSize) return false;
  const auto type = static_cast<uint8_t>(block[0]);
  const uint64_t keyLength = DecodeFixed64(block + 1);
  if (type > kMaxRecordType || keyLength > size - kRecordHeaderSize) return false;
  out.type = type;
  out.keyLength = keyLength;
  out.valueSize = size - kRecordHeaderSize - keyLength;
  return true;
}

}  // namespace bytestream
