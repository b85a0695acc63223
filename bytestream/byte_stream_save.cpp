// Stream files of ByteStream: saving whole (plain or compressed) through a
// temporary mapped file, reading a compressed file, and opening a file for
// in-place editing, where its mapping is the stream's contiguous block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "bytestream/byte_stream.h"
#include "bytestream/stream_format.h"

namespace {

void ReportCreateFailure(const std::string& path) {
  std::printf("Failed to create new file: %s\n", path.c_str());
}

// Whether `path` names the file open in the engine's mapped backend.
bool MapsFile(const AppCore::FileEngine& engine, const std::string& path) {
  struct stat open {};
  struct stat named {};
  if (engine.Mapped.FileDescriptor < 0 || fstat(engine.Mapped.FileDescriptor, &open) != 0) return false;
  if (stat(path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Writes the `n` bytes at `bytes` to `path` through a new mapped file.
bool WriteNewFile(const std::string& path, const char* bytes, uint64_t n) {
  AppCore::FileEngine file(true);
  if (!file.NewFile(path, n)) return false;
  std::memcpy(file.Data, bytes, n);
  file.ClearAll();
  return true;
}

// Replaces the file at `path` by a new one holding the `n` bytes at `bytes`:
// written beside it under a unique name, given its permissions, and renamed
// over it. Whoever maps the old file keeps its bytes.
bool ReplaceFile(const std::string& path, const char* bytes, uint64_t n) {
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  struct stat original {};
  const bool written = WriteNewFile(temporary, bytes, n);
  if (written && stat(path.c_str(), &original) == 0) fchmod(fd, original.st_mode & 07777);
  close(fd);
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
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

void ByteStream::Save(const std::string& path) {
  if (MapsFile(Engine, path)) {
    // An opened stream's file already holds the stream.
    if (Mode == sm_file && BlockHoldsRecords()) {
      Engine.FlushView();
      return;
    }
    try {
      AppCore::CharBuffer bytes(StreamSize);
      GetStream(bytes.Data);
      if (!ReplaceFile(path, bytes.Data, bytes.Size)) ReportCreateFailure(path);
    } catch (const std::bad_alloc&) {
      ReportCreateFailure(path);
    }
    return;
  }
  AppCore::FileEngine file(true);
  if (!file.NewFile(path, StreamSize)) {
    ReportCreateFailure(path);
    return;
  }
  GetStream(file.Data);
  file.ClearAll();
}

void ByteStream::SaveCompressed(const std::string& path) {
  const uint64_t bound = GetCompressedSize();
  if (MapsFile(Engine, path)) {
    try {
      AppCore::CharBuffer bytes(bound);
      const uint64_t length = GetCompressedStream(reinterpret_cast<unsigned char*>(bytes.Data));
      if (length != 0 && !ReplaceFile(path, bytes.Data, length)) ReportCreateFailure(path);
    } catch (const std::bad_alloc&) {
      ReportCreateFailure(path);
    }
    return;
  }
  AppCore::FileEngine file(true);
  if (!file.NewFile(path, bound)) {
    ReportCreateFailure(path);
    return;
  }
  file.ResizeFile(GetCompressedStream(reinterpret_cast<unsigned char*>(file.Data)));
  file.ClearAll();
}

void ByteStream::ReadCompressed(const std::string& path) {
  AppCore::FileEngine file(true);
  if (!file.OpenFileWhole(path, "r")) {
    std::printf("Failed to open file: %s\n", path.c_str());
    return;
  }
  LoadCompressedStream(reinterpret_cast<unsigned char*>(file.Data), file.Mapped.Size);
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
