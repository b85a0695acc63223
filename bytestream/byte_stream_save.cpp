// Stream files of ByteStream: saving whole (plain or compressed), all or
// nothing, through a new file renamed into place; reading a compressed file;
// and opening a file for in-place editing, where its mapping is the stream's
// contiguous block.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "bytestream/byte_stream.h"
#include "bytestream/compressed_format.h"
#include "bytestream/stream_format.h"
#include "fileio/whole_file.h"

namespace {

using Step = StreamFileResult::Step;

StreamFileResult FromFile(const AppCore::FileResult& file) {
  return file ? StreamFileResult::Success() : StreamFileResult::Failure(Step::kFile, file.reason);
}

// Whether `path` names the file open in the engine's mapped backend.
bool MapsFile(const AppCore::FileEngine& engine, const std::string& path) {
  struct stat open {};
  struct stat named {};
  if (engine.Mapped.FileDescriptor < 0 || fstat(engine.Mapped.FileDescriptor, &open) != 0) return false;
  if (stat(path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// True when the `size` bytes at `block` are exactly the stream layout of
// `records`, each record viewing its place: no skipped entries, no gaps, no
// trailing bytes. Only then can writes keep the block in step.
bool IsExactLayout(const char* block, uint64_t size, const std::vector<ByteStreamBuffer>& records) {
  if (block == nullptr || size < bytestream::kEmptyStreamSize) return false;
  if (bytestream::DecodeCount(block) != records.size()) return false;
  uint64_t position = 8 * records.size() + bytestream::kEmptyStreamSize;
  for (size_t i = 0; i < records.size(); ++i) {
    if (bytestream::DecodePosition(block, i) != position || records[i].Data != block + position) return false;
    position += records[i].Size;
  }
  return bytestream::DecodePosition(block, records.size()) == position && position == size;
}

}  // namespace

StreamFileResult ByteStream::SaveFile(const std::string& path) {
  // An opened stream's file already holds the stream.
  if (Mode == sm_file && BlockHoldsRecords() && MapsFile(Engine, path)) {
    if (Engine.FlushView()) return StreamFileResult::Success();
    return StreamFileResult::Failure(Step::kFile, "cannot write: the mapped file could not be flushed");
  }
  return FromFile(AppCore::WriteFileAtomically(
      path, StreamSize, [this](uint64_t offset, char* piece, uint64_t n) { GetStreamView(piece, offset, n); }));
}

void ByteStream::Save(const std::string& path) {
  if (!SaveFile(path)) std::printf("Failed to create new file: %s\n", path.c_str());
}

StreamFileResult ByteStream::SaveCompressedFile(const std::string& path) const {
  AppCore::CharBuffer bytes;
  unsigned long length = 0;
  try {
    bytes.Resize(GetCompressedSize());
  } catch (const std::bad_alloc&) {
    return StreamFileResult::Failure(Step::kCodec, "out of memory");
  }
  if (const char* error = CompressInto(reinterpret_cast<unsigned char*>(bytes.Data), length))
    return StreamFileResult::Failure(Step::kCodec, error);
  return FromFile(AppCore::WriteFileAtomically(path, bytes.Data, length));
}

void ByteStream::SaveCompressed(const std::string& path) {
  const StreamFileResult saved = SaveCompressedFile(path);
  if (saved.failed == Step::kFile) std::printf("Failed to create new file: %s\n", path.c_str());
  if (saved.failed == Step::kCodec) std::printf("Failed to compress ByteStream with error: %s\n", saved.reason.c_str());
}

StreamFileResult ByteStream::ReadCompressedFile(const std::string& path) {
  // Mapped read-only, as the stream reads every file: the compressed bytes are never copied.
  AppCore::FileEngine file(true);
  if (!file.OpenFileWhole(path, "r"))
    return StreamFileResult::Failure(Step::kFile, std::string("cannot open: ") + std::strerror(errno));
  if (file.Mapped.Size < bytestream::kCompressedHeaderSize)
    return StreamFileResult::Failure(Step::kContent, "shorter than the 8-byte header");
  AppCore::CharBuffer block;
  if (const char* error = DecompressInto(reinterpret_cast<unsigned char*>(file.Data), file.Mapped.Size, block))
    return StreamFileResult::Failure(Step::kCodec, error);
  if (!AdoptDecompressed(std::move(block)))
    return StreamFileResult::Failure(Step::kContent, "the decompressed bytes are not a valid stream");
  return StreamFileResult::Success();
}

void ByteStream::ReadCompressed(const std::string& path) {
  const StreamFileResult read = ReadCompressedFile(path);
  if (read.failed == Step::kFile) std::printf("Failed to open file: %s\n", path.c_str());
  if (read.failed == Step::kCodec) std::printf("Failed to uncompress ByteStream with error: %s\n", read.reason.c_str());
}

bool ByteStream::Open(const std::string& path) {
  Reset();
  Buffer.Clear();
  Engine.ClearAll();
  if (IsView) return Read(path);
  const auto fail = [this] {
    Reset();
    Engine.ClearAll();
    Mode = sm_records;
    return false;
  };
  if (path.empty()) return fail();
  if (!std::filesystem::exists(path)) return PreAllocate({}, path) || fail();
  if (!Engine.OpenFileWhole(path, "w")) return fail();
  // The records view the mapping: it is the block that writes edit.
  IsView = true;
  const bool loaded = LoadStream(Engine.Data, Engine.Mapped.Size);
  IsView = false;
  if (!loaded || !IsExactLayout(Engine.Data, Engine.Mapped.Size, Records)) return fail();
  Mode = sm_file;
  return true;
}
