// AppCore::MMFile: a window (the view) on a file's bytes through a shared
// memory mapping; stores through Data go to the file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "fileio/file_result.h"

namespace AppCore {

// Closed: no file, no view. Open with a view: Data addresses ViewSize file
// bytes from ViewOffset. Open without a view: Data null. Writing operations
// act only when Access is "w". Every failure is reported by the result; system
// call failures are also reported with perror on standard error.
//
// Positions given to SetView, WriteToDisk and ResizeFile are file positions.
// A byte-order mark skipped by OpenFile shifts Data and Size (by MarkSkipped
// bytes) until the next SetView, ClearView, WriteToDisk, ResizeFile or ClearAll,
// which show the file's own bytes and size again.
class MMFile {
 public:
  // First byte of the view for the caller (past a skipped mark); null without a view.
  char* Data = nullptr;
  // Size of the file in bytes, less a skipped mark.
  uint64_t Size = 0;
  uint64_t ViewOffset = 0;
  // View bytes that lie inside the file.
  uint64_t ViewSize = 0;
  std::string FilePath;
  // "r" or "w" while a file is open; empty when none.
  std::string Access;
  int64_t PageSize = 0;
  int FileDescriptor = -1;
  struct stat FileInfo {};
  // The mapping: starts at MapOffset (ViewOffset rounded down to a page),
  // MapDelta bytes before the view, MapSize bytes long.
  uint64_t MapOffset = 0;
  uint64_t MapDelta = 0;
  uint64_t MapSize = 0;
  char* MapAddress = nullptr;
  // Length of the byte-order mark Data and Size are currently shifted by.
  uint64_t MarkSkipped = 0;
  // True when the open file is taken whole (OpenFileWhole, NewFile): a
  // ChangeAccess reopening then skips no mark either.
  bool OpenedWhole = false;

  MMFile();
  ~MMFile();
  MMFile(MMFile&& other) noexcept;
  MMFile& operator=(MMFile&& other) noexcept;
  MMFile(const MMFile&) = delete;
  MMFile& operator=(const MMFile&) = delete;

  // Opens an existing, non-empty file with access "r" or "w", maps it whole
  // and skips a leading byte-order mark. False when the access is invalid (the
  // open file is kept), the open or fstat fails or the file is empty (closed),
  // or the mapping fails (open without a view).
  bool OpenFile(const char* path, std::string access);
  bool OpenFile(std::string path, std::string access);
  // As OpenFile, but the view is the file whole: no byte-order mark is skipped.
  // For binary files, whose first bytes may look like a mark.
  bool OpenFileWhole(const char* path, std::string access);
  bool OpenFileWhole(std::string path, std::string access);
  // As OpenFileWhole, but prints nothing: the result says why it failed
  // ("cannot open: <system error>", "the file is empty", "cannot map:
  // <system error>", ...). For programs that decide themselves what to tell.
  FileResult MapWhole(const std::string& path, const std::string& access);
  // Creates or truncates `path` (mode 0666 less the umask) to `size` zero
  // bytes (at least 1), opened "w" with a view of the whole file.
  bool NewFile(const char* path, uint64_t size);
  bool NewFile(std::string path, uint64_t size);

  // View of the whole file.
  bool SetView();
  // View of `size` bytes from `offset`, clamped to the end of the file; the
  // mapping still spans the requested size. A range holding no file bytes
  // gives an empty view (Data null, nothing mapped). False when no file is
  // open or `offset` lies past the end (the view is then unchanged), or when
  // mmap fails (no view).
  bool SetView(uint64_t offset, uint64_t size);
  // Unmaps the view; the file stays open.
  void ClearView();
  // msync of the whole mapping. True without a view (nothing to write).
  bool FlushView();
  // Makes the file exactly offset + length bytes long, copies `length` bytes
  // to file position `offset` and msyncs. The view is re-established over the
  // whole file when it does not cover the written range.
  bool WriteToDisk(const uint8_t* bytes, uint64_t offset, uint64_t length);
  // Makes the file exactly `newSize` bytes long (0 recreates it with one zero
  // byte); growth adds zero bytes. The view keeps its offset and reaches the
  // new end; it may move in memory, so callers take Data again. On a failed
  // mremap the old mapping is released and the file stays open without a view.
  bool ResizeFile(uint64_t newSize);
  // Reopens the same file with another access; true at once when unchanged.
  bool ChangeAccess(std::string access);
  // Drops the view and closes the file.
  void ClearAll();

 private:
  // What the opening of a file failed at, and the system's error number for the steps that are
  // system calls.
  struct OpenFailure {
    enum class Step { kNone, kAccess, kOpen, kStatus, kEmpty, kMap };
    Step step = Step::kNone;
    int error = 0;
  };
  // Opens and maps as OpenFile and OpenFileWhole do, printing nothing (an invalid access is
  // refused with the open file kept).
  OpenFailure OpenQuietly(const char* path, std::string access, bool skipMark);
  // Opens, printing the line of a failed step.
  bool Open(const char* path, std::string access, bool skipMark);
  // The view of SetView, printing nothing: 0 when it is made, -1 when it is refused (no file,
  // an offset past the end), else mmap's error number.
  int MapView(uint64_t offset, uint64_t size);
  // Empties the view fields after the mapping is gone.
  void ResetView();
  // Takes `other`'s fields and leaves it closed.
  void TakeFrom(MMFile& other);
};

}  // namespace AppCore
