// Encoder and decoder of the compressed form of a stream, the layout written
// by SaveCompressed and read by ReadCompressed.
#pragma once

#include <cstdint>

#include "bytestream/coding.h"

namespace bytestream {

// Compressed form:
//
//   offset 0   8 bytes   uncompressed length L: the StreamSize of the saved
//                        stream, unsigned little-endian
//   offset 8   the rest  one zlib-format stream (RFC 1950, deflate, level 6)
//                        of the L bytes of the stream layout
//
// Nothing marks a file as compressed: the reader chooses the form.
inline constexpr uint64_t kCompressedHeaderSize = 8;

// Deflate codes at most 258 bytes (one match) in 2 bits, so n bytes of
// compressed data never expand to more than 1032 * n bytes; a header that
// declares more is false whatever the data.
inline constexpr uint64_t kMaxDeflateRatio = 1032;

inline bool CanInflateTo(uint64_t compressedBytes, uint64_t length) {
  return compressedBytes >= UINT64_MAX / kMaxDeflateRatio || length <= compressedBytes * kMaxDeflateRatio;
}

}  // namespace bytestream
