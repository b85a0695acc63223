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

const char* ByteStream::CompressInto(unsigned char* out, unsigned long& length) const {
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
      return "out of memory";
    }
  }
  const char* error = nullptr;
  char* body = reinterpret_cast<char*>(out) + kCompressedHeaderSize;
  const uint64_t written =
      bytestream::ZlibCompress(source, StreamSize, body, bytestream::ZlibCompressBound(StreamSize), error);
  if (written == 0) return error;
  bytestream::EncodeFixed64(reinterpret_cast<char*>(out), StreamSize);
  length = written + kCompressedHeaderSize;
  return nullptr;
}

unsigned long ByteStream::GetCompressedStream(unsigned char* out) const {
  if (out == nullptr) return 0;
  unsigned long length = 0;
  if (const char* error = CompressInto(out, length)) {
    std::printf("Failed to compress ByteStream with error: %s\n", error);
    return 0;
  }
  return length;
}

unsigned long ByteStream::GetUncompressedSize(unsigned char* data) const {
  return data == nullptr ? 0 : bytestream::DecodeFixed64(reinterpret_cast<const char*>(data));
}

// The data is decompressed into a new block, never into Buffer itself:
// records may view Buffer (after an earlier load), and they must stay valid
// when this load fails. The new block replaces Buffer only once the records
// have been replaced too.
const char* ByteStream::DecompressInto(const unsigned char* data, unsigned long len, AppCore::CharBuffer& block) {
  const char* body = reinterpret_cast<const char*>(data) + kCompressedHeaderSize;
  const uint64_t bodySize = len - kCompressedHeaderSize;
  const uint64_t declared = bytestream::DecodeFixed64(reinterpret_cast<const char*>(data));
  if (!bytestream::CanInflateTo(bodySize, declared)) return "declared length beyond the deflate limit";
  const char* error = nullptr;
  try {
    block.Resize(declared);
    AdviseHugePages(block.Data, block.Size);
    char spare = 0;  // a valid address for an empty output
    char* out = block.Data != nullptr ? block.Data : &spare;
    uint64_t length = 0;
    if (bytestream::ZlibDecompress(body, bodySize, out, block.Size, length, error)) block.Resize(length);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
  return error;
}

bool ByteStream::AdoptDecompressed(AppCore::CharBuffer&& block) {
  // Fewer than 8 bytes are refused by LoadStream with the records untouched,
  // and then they may still view the old Buffer.
  if (block.Size < 8) return false;
  const bool loaded = LoadStream(block.Data, block.Size);
  Buffer = std::move(block);
  return loaded;
}

void ByteStream::LoadCompressedStream(unsigned char* data, unsigned long len) {
  if (data == nullptr || len < kCompressedHeaderSize) return;
  AppCore::CharBuffer block;
  if (const char* error = DecompressInto(data, len, block)) {
    std::printf("Failed to uncompress ByteStream with error: %s\n", error);
    return;
  }
  AdoptDecompressed(std::move(block));
}
