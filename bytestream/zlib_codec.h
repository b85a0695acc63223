// The zlib-format (RFC 1950) codec of compressed streams: whole-buffer
// compression and decompression through libdeflate, with its failures named.
#pragma once

#include <cstdint>

namespace bytestream {

// Largest zlib stream ZlibCompress can write for `n` input bytes.
uint64_t ZlibCompressBound(uint64_t n);

// Compresses the `n` bytes at `src` at level 6 into `dst` (`capacity` bytes).
// Returns the stream's length, or 0 with `error` naming the failure.
uint64_t ZlibCompress(const char* src, uint64_t n, char* dst, uint64_t capacity, const char*& error);

// Decompresses the zlib stream at the start of the `n` bytes at `src` into
// `dst` (`capacity` bytes); bytes after the stream's end are ignored. True
// with the decompressed length in `written`; false with `error` naming the
// failure, and `dst` then holds undefined bytes.
bool ZlibDecompress(const char* src, uint64_t n, char* dst, uint64_t capacity, uint64_t& written,
                    const char*& error);

}  // namespace bytestream
