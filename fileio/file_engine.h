// AppCore::FileEngine: the file object held by streams and tables. It holds
// both backends and forwards each operation to the one UseMemoryMap selects.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "fileio/basic_file.h"
#include "fileio/mm_file.h"

namespace AppCore {

// Results and messages are the active backend's, unchanged. After every
// operation Data equals the active backend's Data; the byte count, view and
// path are read from the active backend itself (Mapped.Size when UseMemoryMap
// is true, else Basic.Size). Data stays valid until the next operation that
// changes or drops the view, a move from the engine, or its destruction.
class FileEngine {
 public:
  char* Data = nullptr;
  bool UseMemoryMap;
  BasicFile Basic;
  MMFile Mapped;

  explicit FileEngine(bool useMemoryMap) : UseMemoryMap(useMemoryMap) {}
  // Both backends close their files, whichever is active.
  ~FileEngine() = default;
  FileEngine(FileEngine&& other) noexcept;
  FileEngine& operator=(FileEngine&& other) noexcept;
  FileEngine(const FileEngine&) = delete;
  FileEngine& operator=(const FileEngine&) = delete;

  // Selects the backend; opens, closes and moves nothing. A file open in the
  // other backend stays open until the engine is destroyed.
  void SetEngine(bool useMemoryMap);

  bool OpenFile(std::string path, std::string access);
  bool OpenFile(const char* path, std::string access);
  // Opening without the byte-order mark skip, for binary files.
  bool OpenFileWhole(std::string path, std::string access);
  bool OpenFileWhole(const char* path, std::string access);
  // Selects the mapped backend and opens `path` in it as MMFile::MapWhole does: whole, printing
  // nothing, the reason for a failure in the result.
  FileResult MapWhole(const std::string& path, const std::string& access);
  bool NewFile(std::string path, uint64_t size);
  bool NewFile(const char* path, uint64_t size);
  bool SetView();
  bool SetView(uint64_t offset, uint64_t size);
  void ClearView();
  bool FlushView();
  bool WriteToDisk(const uint8_t* bytes, uint64_t offset, uint64_t length);
  bool ResizeFile(uint64_t newSize);
  bool ChangeAccess(std::string access);
  // Closes the active backend's file only.
  void ClearAll();

 private:
  // Runs `call` on the active backend, then mirrors its Data.
  template <class Call>
  auto Forward(Call call) {
    if constexpr (std::is_void_v<decltype(call(Mapped))>) {
      UseMemoryMap ? call(Mapped) : call(Basic);
      SyncData();
    } else {
      auto result = UseMemoryMap ? call(Mapped) : call(Basic);
      SyncData();
      return result;
    }
  }
  void SyncData() { Data = UseMemoryMap ? Mapped.Data : Basic.Data; }
};

}  // namespace AppCore
