// AppCore::MMFile: open, map, remap, resize and write a file through mmap.
#include "fileio/mm_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "fileio/access_type.h"
#include "fileio/byte_order_mark.h"

namespace AppCore {
namespace {

// A "w" view is read as well as written through (a stream opened for writing
// is loaded from its view), so it is mapped readable too.
int Protection(const std::string& access) {
  return access == "w" ? PROT_READ | PROT_WRITE : PROT_READ;
}

// What perror(prefix) prints for `error`, without touching errno.
void PrintSystemError(const char* prefix, int error) {
  // OpenQuietly saves errno before ClearAll, whose close or munmap could change it, so the saved
  // number is passed in here instead of being read again.
  std::fprintf(stderr, "%s: %s\n", prefix, std::strerror(error));
}

// a + b, or the largest value when that overflows (mmap then refuses the length).
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  // For example, SaturatingAdd(904, UINT64_MAX) gives UINT64_MAX rather than wrapping around to
  // 903.
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

// MapView uses PageSize - 1 as a mask to round offsets down to a page.
MMFile::MMFile() : PageSize(sysconf(_SC_PAGESIZE)) {}

MMFile::~MMFile() {
  ClearAll();
}

// PageSize is copied, not taken, because it is the system's value and `other` still needs it.
MMFile::MMFile(MMFile&& other) noexcept : PageSize(other.PageSize) {
  TakeFrom(other);
}

MMFile& MMFile::operator=(MMFile&& other) noexcept {
  if (this != &other) {
    // This object's own mapping and descriptor are released first; TakeFrom would otherwise
    // overwrite them without closing them.
    ClearAll();
    TakeFrom(other);
  }
  return *this;
}

// Every field is exchanged for its closed value, so `other` ends as ClearAll leaves it and its
// destructor releases nothing.
void MMFile::TakeFrom(MMFile& other) {
  Data = std::exchange(other.Data, nullptr);
  Size = std::exchange(other.Size, 0);
  ViewOffset = std::exchange(other.ViewOffset, 0);
  ViewSize = std::exchange(other.ViewSize, 0);
  FilePath = std::exchange(other.FilePath, std::string());
  Access = std::exchange(other.Access, std::string());
  FileDescriptor = std::exchange(other.FileDescriptor, -1);
  FileInfo = std::exchange(other.FileInfo, {});
  MapOffset = std::exchange(other.MapOffset, 0);
  MapDelta = std::exchange(other.MapDelta, 0);
  MapSize = std::exchange(other.MapSize, 0);
  MapAddress = std::exchange(other.MapAddress, nullptr);
  MarkSkipped = std::exchange(other.MarkSkipped, 0);
  OpenedWhole = std::exchange(other.OpenedWhole, false);
}

bool MMFile::OpenFile(const char* path, std::string access) {
  return Open(path, std::move(access), true);
}
bool MMFile::OpenFile(std::string path, std::string access) {
  return Open(path.c_str(), std::move(access), true);
}
bool MMFile::OpenFileWhole(const char* path, std::string access) {
  return Open(path, std::move(access), false);
}
bool MMFile::OpenFileWhole(std::string path, std::string access) {
  return Open(path.c_str(), std::move(access), false);
}

MMFile::OpenFailure MMFile::OpenQuietly(const char* path, std::string access, bool skipMark) {
  using Step = OpenFailure::Step;
  // The access is checked before ClearAll, so an invalid access leaves the open file as it was.
  if (access != "r" && access != "w") return {Step::kAccess, 0};
  ClearAll();
  // A null path becomes "", for which open fails as it does for a missing file.
  if (path == nullptr) path = "";
  Access = access;
  // The descriptor is opened read-write for "w" so the mapping can be made writable; O_CLOEXEC
  // keeps programs started later with exec from inheriting it.
  FileDescriptor = open(path, (Access == "w" ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (FileDescriptor < 0) {
    // errno is read before ClearAll, whose calls could change it.
    const int error = errno;
    ClearAll();
    return {Step::kOpen, error};
  }
  FilePath = path;
  // ChangeAccess uses OpenedWhole to reopen with the same mark handling.
  OpenedWhole = !skipMark;
  if (fstat(FileDescriptor, &FileInfo) != 0) {
    const int error = errno;
    ClearAll();
    return {Step::kStatus, error};
  }
  // A zero-length mapping is refused by mmap, so an empty file is closed instead; the <= 0 test
  // also keeps a negative size from reaching the unsigned cast.
  if (FileInfo.st_size <= 0) {
    ClearAll();
    return {Step::kEmpty, 0};
  }
  Size = static_cast<uint64_t>(FileInfo.st_size);
  // When mmap fails, MapView has already cleared the view, so the file stays open without one.
  if (const int error = MapView(0, Size); error != 0) return {Step::kMap, error};
  // Data and Size may now be shifted by MarkSkipped bytes.
  if (skipMark) SkipByteOrderMark(*this);
  return {};
}

bool MMFile::Open(const char* path, std::string access, bool skipMark) {
  // The access is checked before OpenQuietly closes anything, so an invalid access keeps the
  // current file.
  if (!IsValidAccessType(access)) return false;
  const OpenFailure failed = OpenQuietly(path, std::move(access), skipMark);
  switch (failed.step) {
    case OpenFailure::Step::kNone:
      return true;
    case OpenFailure::Step::kAccess:
      break;
    case OpenFailure::Step::kOpen:
      PrintSystemError("MMFile - CreateFile failed with error", failed.error);
      break;
    case OpenFailure::Step::kStatus:
      PrintSystemError("MMFile - Getting FileStat failed with error", failed.error);
      break;
    case OpenFailure::Step::kEmpty:
      // This failure is printed on standard output, not standard error, and has no system error to
      // print.
      std::printf("MMFile - File is empty: %s\n", path == nullptr ? "" : path);
      break;
    case OpenFailure::Step::kMap:
      PrintSystemError("MMFile - mmap failed with error", failed.error);
      break;
  }
  return false;
}

FileResult MMFile::MapWhole(const std::string& path, const std::string& access) {
  const OpenFailure failed = OpenQuietly(path.c_str(), access, false);
  // Builds "<what><system error text>"; it is used only for the steps that are system calls, where
  // `failed.error` is set.
  const auto because = [&](const char* what) { return FileResult::Failure(what + std::string(std::strerror(failed.error))); };
  switch (failed.step) {
    case OpenFailure::Step::kNone:
      return FileResult::Success();
    case OpenFailure::Step::kAccess:
      return FileResult::Failure("the access must be \"r\" or \"w\"");
    case OpenFailure::Step::kOpen:
      return because("cannot open: ");
    case OpenFailure::Step::kStatus:
      return because("cannot read its status: ");
    case OpenFailure::Step::kEmpty:
      return FileResult::Failure("the file is empty");
    case OpenFailure::Step::kMap:
      return because("cannot map: ");
  }
  // Every step listed in the switch returns before this point; this line only gives the function a
  // return on every path.
  return FileResult::Failure("cannot open");
}

bool MMFile::NewFile(const char* path, uint64_t size) {
  // Whatever file was open is closed first; O_TRUNC then empties an existing file at `path`.
  ClearAll();
  if (path == nullptr) path = "";
  Access.assign(1, 'w');  // not `= "w"`: GCC 12 warns falsely (-Wrestrict) on that form
  // Data files are never executable: 0666, less the umask.
  FileDescriptor = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (FileDescriptor < 0) {
    std::perror("MMFile - CreateFile failed with error");
    ClearAll();
    return false;
  }
  FilePath = path;
  // A new file has no mark to skip, so a later ChangeAccess reopens it whole.
  OpenedWhole = true;
  // A size of 0 becomes 1 because an empty file cannot be mapped. For example, NewFile(p, 5)
  // truncates to 5 bytes through ftruncate and then maps all five.
  return ResizeFile(size == 0 ? 1 : size);
}
bool MMFile::NewFile(std::string path, uint64_t size) {
  return NewFile(path.c_str(), size);
}

bool MMFile::SetView() {
  // The mark is restored before Size is read, so the view covers the whole file, mark included.
  RestoreByteOrderMark(*this);
  return SetView(0, Size);
}

bool MMFile::SetView(uint64_t offset, uint64_t size) {
  const int failed = MapView(offset, size);
  // Only mmap errors (positive numbers) are printed; the -1 refusals print nothing.
  if (failed > 0) PrintSystemError("MMFile - mmap failed with error", failed);
  return failed == 0;
}

int MMFile::MapView(uint64_t offset, uint64_t size) {
  if (FileDescriptor < 0) return -1;
  // The mark is restored first so that `offset` is compared with the file's full size.
  RestoreByteOrderMark(*this);
  // An offset equal to Size is allowed and gives an empty view.
  if (offset > Size) return -1;
  // The same range as the current view keeps the existing mapping; nothing is remapped.
  if (ViewOffset == offset && ViewSize == size) return 0;
  ClearView();
  // For example, with Size 10 and offset 4, a size of 5 gives 5 view bytes and a size of 100 gives
  // 6.
  const uint64_t viewSize = std::min(size, Size - offset);
  if (viewSize == 0) {
    // No file bytes to show: an empty view, nothing mapped.
    ViewOffset = offset;
    return 0;
  }
  // mmap needs a page-aligned offset. With PageSize 4096, offset 5000 gives mapOffset 4096 and
  // mapDelta 904.
  const uint64_t mapOffset = offset & ~static_cast<uint64_t>(PageSize - 1);
  const uint64_t mapDelta = offset - mapOffset;
  // The mapping spans the requested size, which may reach past the end of the
  // file; only the ViewSize bytes inside the file may be touched.
  const uint64_t mapSize = SaturatingAdd(mapDelta, size);
  void* address =
      mmap(nullptr, mapSize, Protection(Access), MAP_SHARED, FileDescriptor, static_cast<off_t>(mapOffset));
  // The old view was already cleared, so on failure the file is left open without a view.
  if (address == MAP_FAILED) return errno;
  ViewOffset = offset;
  ViewSize = viewSize;
  MapOffset = mapOffset;
  MapDelta = mapDelta;
  MapSize = mapSize;
  MapAddress = static_cast<char*>(address);
  Data = MapAddress + MapDelta;
  return 0;
}

void MMFile::ResetView() {
  Size += MarkSkipped;
  MarkSkipped = 0;
  Data = nullptr;
  MapAddress = nullptr;
  ViewOffset = ViewSize = MapOffset = MapDelta = MapSize = 0;
}

void MMFile::ClearView() {
  // MapSize is the length last given to mmap or mremap, so the whole mapping is released.
  if (MapAddress != nullptr) munmap(MapAddress, MapSize);
  ResetView();
}

void MMFile::ClearAll() {
  ClearView();
  // ClearView runs before close, and through ResetView it adds any skipped mark back into Size
  // before Size is zeroed.
  if (FileDescriptor >= 0) close(FileDescriptor);
  FileDescriptor = -1;
  FileInfo = {};
  Size = 0;
  FilePath.clear();
  Access.clear();
  OpenedWhole = false;
}

bool MMFile::FlushView() {
  // A read-only file has nothing to flush, so this is false for "r", as the engine test's
  // "FlushView on r" step expects.
  if (Access != "w") return false;
  if (MapAddress == nullptr) return true;
  // MS_SYNC waits until the data is written; the whole mapping is flushed, including the MapDelta
  // bytes before the view.
  if (msync(MapAddress, MapSize, MS_SYNC) != 0) {
    std::perror("Could not flush memory to disk");
    return false;
  }
  return true;
}

bool MMFile::ResizeFile(uint64_t newSize) {
  if (Access != "w") return false;
  // The mark is restored so that Size and `newSize` are both whole-file sizes.
  RestoreByteOrderMark(*this);
  // With the size unchanged, an existing view is kept; without one, the whole file is mapped.
  if (newSize == Size) return MapAddress != nullptr || SetView(0, Size);
  if (newSize == 0) {
    // FilePath is copied because NewFile's ClearAll clears it; the file is recreated empty with
    // O_TRUNC and then given one zero byte.
    std::string path = FilePath;
    return NewFile(path, 1);
  }
  // ftruncate fills growth with zero bytes and drops the bytes past `newSize` when shrinking.
  if (ftruncate(FileDescriptor, static_cast<off_t>(newSize)) != 0) {
    std::perror("MMFile - ftruncate failed with error");
    return false;
  }
  Size = newSize;
  // A view that now starts past the end cannot keep its offset: map the whole file.
  if (MapAddress == nullptr || ViewOffset > newSize) {
    ClearView();
    return SetView(0, newSize);
  }
  // The mapping runs from MapOffset over MapDelta + newSize bytes, and only newSize - ViewOffset
  // of them lie inside the file. For example, ViewOffset 4, MapDelta 4 and newSize 100 give
  // MapSize 104 and ViewSize 96.
  const uint64_t newMapSize = MapDelta + newSize;
  // MREMAP_MAYMOVE lets the kernel move the mapping, so MapAddress and Data are taken from the
  // result.
  void* moved = mremap(MapAddress, MapSize, newMapSize, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) {
    // The old mapping no longer matches the file's length: release it.
    std::perror("MMFile - mremap failed with error");
    ClearView();
    return false;
  }
  MapAddress = static_cast<char*>(moved);
  MapSize = newMapSize;
  ViewSize = newSize - ViewOffset;
  Data = MapAddress + MapDelta;
  return true;
}

bool MMFile::WriteToDisk(const uint8_t* bytes, uint64_t offset, uint64_t length) {
  if (Access != "w") return false;
  // Null bytes with a nonzero length are refused, as is an offset + length that would overflow;
  // for example, offset UINT64_MAX - 1 with length 2 is refused.
  if ((bytes == nullptr && length != 0) || length > std::numeric_limits<uint64_t>::max() - offset)
    return false;
  const uint64_t end = offset + length;
  // The file becomes exactly `end` bytes long, so anything past the written range is cut off. For
  // example, a 5000-byte file given 2 bytes at offset 3 ends up 5 bytes long.
  if (!ResizeFile(end)) return false;
  if (length != 0) {
    // The range can be copied through the current view only when the view lies wholly around it;
    // otherwise the whole file is mapped.
    const bool covered = MapAddress != nullptr && offset >= ViewOffset && end <= ViewOffset + ViewSize;
    if (!covered && !SetView()) return false;
    // ResizeFile restored any mark, so Data is at file position ViewOffset, and the byte for
    // `offset` lies (offset - ViewOffset) bytes past it.
    std::memcpy(Data + (offset - ViewOffset), bytes, length);
  }
  // A write of length 0 only resizes and flushes; the result is that of the flush.
  return FlushView();
}

bool MMFile::ChangeAccess(std::string access) {
  if (access == Access) return true;
  // The path is copied because Open's ClearAll clears FilePath, which would otherwise take away
  // the string that c_str() points into.
  std::string path = FilePath;
  // The file is reopened with the same mark handling it was first opened with, and it is mapped
  // anew, so Data changes.
  return Open(path.c_str(), std::move(access), !OpenedWhole);
}

}  // namespace AppCore
