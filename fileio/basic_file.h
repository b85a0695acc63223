// AppCore::BasicFile: a window (the view) on a file's bytes read into a heap
// buffer through C stdio; changes reach the file when the buffer is written back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace AppCore {

// Same operations and results as MMFile, so that FileEngine can forward to
// either. Closed: no file, no view. Open with a view: Data holds a copy of
// ViewSize file bytes from ViewOffset (an empty view has Data null). Writing
// operations act only when Access is "w"; a failed write closes the file.
//
// Positions given to SetView, WriteToDisk and ResizeFile are file positions.
// A byte-order mark skipped by OpenFile shifts Data and Size (by MarkSkipped
// bytes) until the next SetView, ClearView, ResizeFile or ClearAll,
// which show the file's own bytes and size again.
class BasicFile {
 public:
  // The view buffer (past a skipped mark); null without a view or when it is empty.
  char* Data = nullptr;
  // Size of the file in bytes, less a skipped mark.
  uint64_t Size = 0;
  uint64_t ViewOffset = 0;
  // Bytes in the view buffer.
  uint64_t ViewSize = 0;
  std::string FilePath;
  // "r" or "w" while a file is open; empty when none.
  std::string Access;
  FILE* File = nullptr;
  // Length of the byte-order mark Data and Size are currently shifted by.
  uint64_t MarkSkipped = 0;
  // True when the open file is taken whole (OpenFileWhole, NewFile): a
  // ChangeAccess reopening then skips no mark either.
  bool OpenedWhole = false;

  BasicFile() = default;
  ~BasicFile();
  BasicFile(BasicFile&& other) noexcept;
  BasicFile& operator=(BasicFile&& other) noexcept;
  BasicFile(const BasicFile&) = delete;
  BasicFile& operator=(const BasicFile&) = delete;

  // Opens an existing file (it may be empty) with access "r" or "w", reads it
  // whole into the view and skips a leading byte-order mark. False when the
  // access is invalid (the open file is kept), the path cannot be opened as a
  // file (closed), or the read fails (open without a view).
  bool OpenFile(const char* path, std::string access);
  bool OpenFile(std::string path, std::string access);
  // As OpenFile, but the view is the file whole: no byte-order mark is skipped.
  // For binary files, whose first bytes may look like a mark.
  bool OpenFileWhole(const char* path, std::string access);
  bool OpenFileWhole(std::string path, std::string access);
  // Creates or truncates `path` (mode 0666 less the umask), opened "w", with a
  // zeroed view buffer of `size` bytes (at least 1). Nothing is written to the
  // file until FlushView, WriteToDisk or ResizeFile.
  bool NewFile(const char* path, uint64_t size);
  bool NewFile(std::string path, uint64_t size);

  // View of the whole file.
  bool SetView();
  // View of `size` bytes from `offset`, clamped to the end of the file. A
  // range holding no file bytes gives an empty view (Data null). False when no
  // file is open or `offset` lies past the end (the view is then
  // unchanged), or when the buffer cannot be allocated or read (no view).
  // Unwritten changes in the old view buffer are dropped.
  bool SetView(uint64_t offset, uint64_t size);
  // Frees the view buffer; the file stays open.
  void ClearView();
  // Writes the whole view buffer (a skipped mark included) at ViewOffset and
  // flushes the stream. True without a view (nothing to write).
  bool FlushView();
  // Writes `length` bytes at file position `offset`; Size only grows. The view
  // buffer is not updated and the stream is not flushed.
  bool WriteToDisk(const uint8_t* bytes, uint64_t offset, uint64_t length);
  // Rewrites the file as exactly `newSize` bytes (0 recreates it with one
  // byte): the whole file is kept in the buffer (a partial view is first
  // written back and the file read whole), growth adds zero bytes, and the
  // view becomes the whole file.
  bool ResizeFile(uint64_t newSize);
  // Reopens the same file with another access; true at once when unchanged.
  bool ChangeAccess(std::string access);
  // Frees the view and closes the file.
  void ClearAll();

 private:
  bool Open(const char* path, std::string access, bool skipMark);
  // Prints the first line of a write failure.
  static void ReportWriteFailure(size_t written);
  // Takes `other`'s fields and leaves it closed.
  void TakeFrom(BasicFile& other);
};

}  // namespace AppCore
