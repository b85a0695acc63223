// Fuzzes loading of compressed streams: the input is taken as a compressed
// form (8-byte length, then a zlib stream) and loaded into a view stream and
// an owned stream. The input is copied into a heap block of exactly its size,
// so that the sanitizers report any read past it. Whatever loads must
// serialise, copy, and compress and load back to the same bytes.
//
// Random changes to compressed bytes seldom decompress, so the custom
// mutator also changes the decompressed stream and compresses it again (with
// zlib itself), which carries the fuzzer past the codec into the loader.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "bytestream/byte_stream.h"

namespace {

// Inputs declare at most 1032 times their size; this keeps that in memory.
constexpr size_t kMaxInput = 1 << 16;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "bytestream_compressed fuzz: %s\n", what);
  std::abort();
}

std::string Serialise(const ByteStream& s) {
  std::string out(s.GetStreamSize(), '\0');
  s.GetStream(out.data());
  return out;
}

void LoadAndCheck(const uint8_t* data, size_t size, bool view) {
  const std::unique_ptr<unsigned char[]> input(new unsigned char[size]);
  if (size != 0) std::memcpy(input.get(), data, size);
  ByteStream s(view);
  s.LoadCompressedStream(input.get(), size);
  const std::string bytes = Serialise(s);
  Check(ByteStream::ValidateStream(const_cast<char*>(bytes.data()), bytes.size()), "envelope");

  std::string range(bytes.size(), '\0');
  s.GetStreamView(range.data(), 0, range.size());
  Check(range == bytes, "stream view");
  Check(Serialise(s.GetCopy()) == bytes, "copy");

  std::string packed(s.GetCompressedSize(), '\0');
  const unsigned long length = s.GetCompressedStream(reinterpret_cast<unsigned char*>(packed.data()));
  Check(length != 0 && length <= packed.size(), "compression");
  ByteStream back(false);
  back.LoadCompressedStream(reinterpret_cast<unsigned char*>(packed.data()), length);
  Check(Serialise(back) == bytes, "round trip");
}

}  // namespace

// libFuzzer's own mutator; absent when the corpus is only replayed.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize) __attribute__((weak));

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  if (seed % 2 == 0 || size < 8) return LLVMFuzzerMutate(data, size, maxSize);
  uint64_t declared = 0;
  std::memcpy(&declared, data, 8);
  std::vector<uint8_t> raw(std::min<uint64_t>(declared, kMaxInput) + 64);
  uLongf rawSize = raw.size() - 64;
  if (uncompress(raw.data(), &rawSize, data + 8, size - 8) != Z_OK)
    return LLVMFuzzerMutate(data, size, maxSize);
  rawSize = LLVMFuzzerMutate(raw.data(), rawSize, raw.size());
  std::vector<uint8_t> packed(compressBound(rawSize));
  uLongf packedSize = packed.size();
  if (compress2(packed.data(), &packedSize, raw.data(), rawSize, 6) != Z_OK || packedSize + 8 > maxSize)
    return LLVMFuzzerMutate(data, size, maxSize);
  const uint64_t length = rawSize;
  std::memcpy(data, &length, 8);
  std::memcpy(data + 8, packed.data(), packedSize);
  return packedSize + 8;
}

// Failed loads print a line each; under the fuzzer they would flood the log.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::perror("stdout");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  LoadAndCheck(data, size, true);
  LoadAndCheck(data, size, false);
  return 0;
}
