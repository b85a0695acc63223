// libdeflate behind the zlib codec. The library has no error texts of its
// own, so failures are named after its result codes.
#include "bytestream/zlib_codec.h"

#include <libdeflate.h>

#include <memory>

namespace bytestream {
namespace {

constexpr int kLevel = 6;
constexpr const char* kOutOfMemory = "out of memory";

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The codec states are made once per thread and reused: a level-6
// compressor takes hundreds of kilobytes to set up, which would dominate the
// compression of small streams. Null when the allocation failed.
libdeflate_compressor* Compressor() {
  thread_local const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(kLevel));
  return compressor.get();
}

libdeflate_decompressor* Decompressor() {
  thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

const char* ResultName(libdeflate_result result) {
  switch (result) {
    case LIBDEFLATE_SUCCESS:
      return "LIBDEFLATE_SUCCESS";
    case LIBDEFLATE_BAD_DATA:
      return "LIBDEFLATE_BAD_DATA";
    case LIBDEFLATE_SHORT_OUTPUT:
      return "LIBDEFLATE_SHORT_OUTPUT";
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return "LIBDEFLATE_INSUFFICIENT_SPACE";
  }
  return "LIBDEFLATE_UNKNOWN_RESULT";
}

}  // namespace

uint64_t ZlibCompressBound(uint64_t n) {
  // A null compressor gives the bound over every level and option.
  return libdeflate_zlib_compress_bound(nullptr, n);
}

uint64_t ZlibCompress(const char* src, uint64_t n, char* dst, uint64_t capacity, const char*& error) {
  libdeflate_compressor* compressor = Compressor();
  if (compressor == nullptr) {
    error = kOutOfMemory;
    return 0;
  }
  const uint64_t written = libdeflate_zlib_compress(compressor, src, n, dst, capacity);
  // The library's only failure: the output did not fit.
  if (written == 0) error = ResultName(LIBDEFLATE_INSUFFICIENT_SPACE);
  return written;
}

bool ZlibDecompress(const char* src, uint64_t n, char* dst, uint64_t capacity, uint64_t& written,
                    const char*& error) {
  libdeflate_decompressor* decompressor = Decompressor();
  if (decompressor == nullptr) {
    error = kOutOfMemory;
    return false;
  }
  size_t consumed = 0;
  size_t produced = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(decompressor, src, n, dst, capacity, &consumed, &produced);
  if (result != LIBDEFLATE_SUCCESS) {
    error = ResultName(result);
    return false;
  }
  written = produced;
  return true;
}

}  // namespace bytestream
