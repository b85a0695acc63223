// AppCore::BasicFile: open, read, resize and write a file through C stdio.
#include "fileio/basic_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "fileio/access_type.h"
#include "fileio/byte_order_mark.h"

namespace AppCore {
namespace {

// Positions a stream; false for positions stdio cannot address.
bool SeekTo(FILE* file, uint64_t offset) {
  return offset <= static_cast<uint64_t>(LONG_MAX) &&
         std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

// Size of an open stream in bytes, left positioned at the start; -1 when it
// cannot be measured. A directory counts as unreadable (EISDIR).
long MeasureFile(FILE* file) {
  struct stat info {};
  if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file);
  if (end < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return end;
}

}  // namespace

BasicFile::~BasicFile() {
  ClearAll();
}

BasicFile::BasicFile(BasicFile&& other) noexcept {
  TakeFrom(other);
}

BasicFile& BasicFile::operator=(BasicFile&& other) noexcept {
  if (this != &other) {
    ClearAll();
    TakeFrom(other);
  }
  return *this;
}

void BasicFile::TakeFrom(BasicFile& other) {
  Data = std::exchange(other.Data, nullptr);
  Size = std::exchange(other.Size, 0);
  ViewOffset = std::exchange(other.ViewOffset, 0);
  ViewSize = std::exchange(other.ViewSize, 0);
  FilePath = std::exchange(other.FilePath, std::string());
  Access = std::exchange(other.Access, std::string());
  File = std::exchange(other.File, nullptr);
  MarkSkipped = std::exchange(other.MarkSkipped, 0);
  OpenedWhole = std::exchange(other.OpenedWhole, false);
}

bool BasicFile::OpenFile(const char* path, std::string access) {
  return Open(path, std::move(access), true);
}
bool BasicFile::OpenFile(std::string path, std::string access) {
  return Open(path.c_str(), std::move(access), true);
}
bool BasicFile::OpenFileWhole(const char* path, std::string access) {
  return Open(path, std::move(access), false);
}
bool BasicFile::OpenFileWhole(std::string path, std::string access) {
  return Open(path.c_str(), std::move(access), false);
}

bool BasicFile::Open(const char* path, std::string access, bool skipMark) {
  if (!IsValidAccessType(access)) return false;
  ClearAll();
  if (path == nullptr) path = "";
  Access = access;
  File = std::fopen(path, Access == "r" ? "rbe" : "rb+e");
  const long size = File != nullptr ? MeasureFile(File) : -1;
  if (size < 0) {
    std::printf("BasicFile - Error opening file %s with error no: %d\n", path, errno);
    ClearAll();
    return false;
  }
  FilePath = path;
  OpenedWhole = !skipMark;
  Size = static_cast<uint64_t>(size);
  if (!SetView(0, Size)) return false;
  if (skipMark) SkipByteOrderMark(*this);
  return true;
}

bool BasicFile::NewFile(const char* path, uint64_t size) {
  ClearAll();
  if (path == nullptr) path = "";
  Access.assign(1, 'w');            // not `= "w"`: GCC 12 warns falsely (-Wrestrict) on that form
  File = std::fopen(path, "wb+e");  // created with mode 0666, less the umask
  if (File == nullptr) {
    std::printf("BasicFile - Error creating new file %s\n", path);
    ClearAll();
    return false;
  }
  const uint64_t bytes = size == 0 ? 1 : size;
  // Zeroed, as a new mapped file is, so that a write-back never stores stale heap bytes.
  Data = static_cast<char*>(std::calloc(bytes, 1));
  if (Data == nullptr) {
    ClearAll();
    return false;
  }
  FilePath = path;
  OpenedWhole = true;
  Size = ViewSize = bytes;
  ViewOffset = 0;
  return true;
}
bool BasicFile::NewFile(std::string path, uint64_t size) {
  return NewFile(path.c_str(), size);
}

bool BasicFile::SetView() {
  RestoreByteOrderMark(*this);
  return SetView(0, Size);
}

bool BasicFile::SetView(uint64_t offset, uint64_t size) {
  if (File == nullptr) return false;
  RestoreByteOrderMark(*this);
  if (offset > Size) return false;
  if (ViewOffset == offset && ViewSize == size) return true;
  ClearView();
  const uint64_t viewSize = std::min(size, Size - offset);
  if (viewSize == 0) {
    // No file bytes to show: an empty view, nothing allocated.
    ViewOffset = offset;
    return true;
  }
  char* buffer = static_cast<char*>(std::malloc(viewSize));
  if (buffer == nullptr) return false;
  const size_t got = SeekTo(File, offset) ? std::fread(buffer, 1, viewSize, File) : 0;
  if (got < viewSize) {
    std::printf("BasicFile - Error reading file, read size: %u\n", static_cast<unsigned>(got));
    std::free(buffer);
    return false;
  }
  Data = buffer;
  ViewOffset = offset;
  ViewSize = viewSize;
  return true;
}

void BasicFile::ClearView() {
  RestoreByteOrderMark(*this);
  std::free(Data);
  Data = nullptr;
  ViewOffset = ViewSize = 0;
}

void BasicFile::ClearAll() {
  ClearView();
  if (File != nullptr) std::fclose(File);
  File = nullptr;
  Size = 0;
  FilePath.clear();
  Access.clear();
  OpenedWhole = false;
}

void BasicFile::ReportWriteFailure(size_t written) {
  std::printf("BasicFile - Error writing file, characters written: %f\n", static_cast<double>(written));
}

bool BasicFile::FlushView() {
  if (Access != "w") return false;
  if (Data == nullptr) return true;
  // The buffer starts MarkSkipped bytes before Data: the mark is written back too.
  const size_t written = SeekTo(File, ViewOffset) ? std::fwrite(Data - MarkSkipped, ViewSize, 1, File) : 0;
  if (written == 1 && std::fflush(File) == 0) return true;
  ReportWriteFailure(written);
  std::printf("    outSize: %i, ViewSize: %i \n", static_cast<int>(written), static_cast<int>(ViewSize));
  if (std::feof(File)) {
    std::puts("    Hit EOF condition.");
  } else {
    std::fflush(stdout);
    std::perror("    error:");
  }
  ClearAll();
  return false;
}

bool BasicFile::WriteToDisk(const uint8_t* bytes, uint64_t offset, uint64_t length) {
  if (Access != "w") return false;
  if ((bytes == nullptr && length != 0) || length > std::numeric_limits<uint64_t>::max() - offset)
    return false;
  const bool sought = SeekTo(File, offset);
  const size_t written = sought && length != 0 ? std::fwrite(bytes, 1, length, File) : 0;
  if (!sought || written != length) {
    ReportWriteFailure(written);
    ClearAll();
    return false;
  }
  // Size counts from past a skipped mark; the comparison is in file bytes.
  Size = std::max(Size + MarkSkipped, offset + length) - MarkSkipped;
  return true;
}

bool BasicFile::ResizeFile(uint64_t newSize) {
  if (Access != "w") return false;
  RestoreByteOrderMark(*this);
  if (newSize == Size) return Data != nullptr || SetView();
  if (newSize == 0) {
    std::string path = FilePath;
    return NewFile(path, 1);
  }
  // The file is rewritten from the buffer, so the buffer must hold all of it:
  // write a partial view back, then read the whole file.
  if ((ViewOffset != 0 || ViewSize != Size) && !(FlushView() && SetView())) return false;
  // Grow the buffer before the file is emptied, so that a failure loses nothing.
  char* buffer = static_cast<char*>(std::realloc(Data, newSize));
  if (buffer == nullptr) return false;
  if (newSize > ViewSize) std::memset(buffer + ViewSize, 0, newSize - ViewSize);
  Data = buffer;
  Size = ViewSize = newSize;
  std::fclose(File);
  File = std::fopen(FilePath.c_str(), "wb+e");
  if (File == nullptr) {
    std::printf("BasicFile - Error creating new file %s\n", FilePath.c_str());
    ClearAll();
    return false;
  }
  return FlushView();
}

bool BasicFile::ChangeAccess(std::string access) {
  if (access == Access) return true;
  std::string path = FilePath;
  return Open(path.c_str(), std::move(access), !OpenedWhole);
}

}  // namespace AppCore
