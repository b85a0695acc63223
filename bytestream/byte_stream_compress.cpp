// Compression of ByteStream in memory: the compressed form of
// compressed_format.h written from the records, and loaded back through a
// new block that becomes the stream's Buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <new>

#include "bytestream/byte_stream.h"
#include "bytestream/compressed_format.h"
#include "bytestream/zlib_codec.h"

using bytestream::kCompressedHeaderSize;

namespace {

// The large blocks here are written once from end to end right after they
// are allocated. Where transparent huge pages are opt-in, asking for them
// saves most of the page faults: about half the CPU time of loading a
// 256 MiB stream. Only advice: nothing changes when it is refused.
void AdviseHugePages(char* data, uint64_t size) {
  constexpr uint64_t kHugePage = 2u << 20;
  if (data == nullptr || size < 4 * kHugePage) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

unsigned long ByteStream::GetCompressedSize() const {
  return bytestream::ZlibCompressBound(StreamSize) + kCompressedHeaderSize;
}

unsigned long ByteStream::GetCompressedStream(unsigned char* out) const {
  if (out == nullptr) return 0;
  const char* error = nullptr;
  // A contiguous block already is the serialised stream; otherwise the
  // records are serialised into a temporary first.
  AppCore::CharBuffer serialised;
  const char* source = BlockHoldsRecords() ? BlockData() : nullptr;
  if (source == nullptr) {
    try {
      serialised.Resize(StreamSize);
      AdviseHugePages(serialised.Data, serialised.Size);
      GetStream(serialised.Data);
      source = serialised.Data;
    } catch (const std::bad_alloc&) {
      error = "out of memory";
    }
  }
  uint64_t written = 0;
  if (source != nullptr) {
    char* body = reinterpret_cast<char*>(out) + kCompressedHeaderSize;
    written =
        bytestream::ZlibCompress(source, StreamSize, body, bytestream::ZlibCompressBound(StreamSize), error);
  }
  if (written == 0) {
    std::printf("Failed to compress ByteStream with error: %s\n", error);
    return 0;
  }
  bytestream::EncodeFixed64(reinterpret_cast<char*>(out), StreamSize);
  return written + kCompressedHeaderSize;
}

unsigned long ByteStream::GetUncompressedSize(unsigned char* data) const {
  return data == nullptr ? 0 : bytestream::DecodeFixed64(reinterpret_cast<const char*>(data));
}

// The data is decompressed into a new block, never into Buffer itself:
// records may view Buffer (after an earlier load), and they must stay valid
// when this load fails. The new block replaces Buffer only once the records
// have been replaced too.
void ByteStream::LoadCompressedStream(unsigned char* data, unsigned long len) {
  if (data == nullptr || len < kCompressedHeaderSize) return;
  const char* body = reinterpret_cast<const char*>(data) + kCompressedHeaderSize;
  const uint64_t bodySize = len - kCompressedHeaderSize;
  const uint64_t declared = GetUncompressedSize(data);
  const char* error = nullptr;
  AppCore::CharBuffer block;
  uint64_t length = 0;
  if (!bytestream::CanInflateTo(bodySize, declared)) {
    error = "declared length beyond the deflate limit";
  } else {
    try {
      block.Resize(declared);
      AdviseHugePages(block.Data, block.Size);
      char spare = 0;  // a valid address for an empty output
      char* out = block.Data != nullptr ? block.Data : &spare;
      if (bytestream::ZlibDecompress(body, bodySize, out, block.Size, length, error)) block.Resize(length);
    } catch (const std::bad_alloc&) {
      error = "out of memory";
    }
  }
  if (error != nullptr) {
    std::printf("Failed to uncompress ByteStream with error: %s\n", error);
    return;
  }
  // Fewer than 8 bytes are refused by LoadStream with the records untouched,
  // and then they may still view the old Buffer.
  if (length < 8) return;
  LoadStream(block.Data, block.Size);
  Buffer = std::move(block);
}
