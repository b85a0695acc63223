// AppCore::FileEngine: forwarding to the selected backend.
#include "fileio/file_engine.h"

#include <utility>

namespace AppCore {

// The backends are moved, and Data is taken from `other` and left null there; `other` keeps its
// UseMemoryMap flag.
FileEngine::FileEngine(FileEngine&& other) noexcept
    : Data(std::exchange(other.Data, nullptr)),
      UseMemoryMap(other.UseMemoryMap),
      Basic(std::move(other.Basic)),
      Mapped(std::move(other.Mapped)) {}

FileEngine& FileEngine::operator=(FileEngine&& other) noexcept {
  if (this != &other) {
    UseMemoryMap = other.UseMemoryMap;
    Basic = std::move(other.Basic);
    Mapped = std::move(other.Mapped);
    // Data is taken last, after both backends have been moved, so that it follows the file it
    // points into.
    Data = std::exchange(other.Data, nullptr);
  }
  return *this;
}

// For example, after a mapped open, SetEngine(false) makes Data null when the buffered backend has
// nothing open, while the mapped file stays open.
void FileEngine::SetEngine(bool useMemoryMap) {
  UseMemoryMap = useMemoryMap;
  SyncData();
}

bool FileEngine::OpenFile(std::string path, std::string access) {
  // The lambda captures `path` by reference, so c_str() stays valid for the whole forwarded call.
  return Forward([&](auto& file) { return file.OpenFile(path.c_str(), access); });
}
bool FileEngine::OpenFile(const char* path, std::string access) {
  return Forward([&](auto& file) { return file.OpenFile(path, access); });
}
bool FileEngine::OpenFileWhole(std::string path, std::string access) {
  return Forward([&](auto& file) { return file.OpenFileWhole(path.c_str(), access); });
}
bool FileEngine::OpenFileWhole(const char* path, std::string access) {
  return Forward([&](auto& file) { return file.OpenFileWhole(path, access); });
}
// The mapped backend stays selected even when the opening fails, and Data then follows
// Mapped.Data.
FileResult FileEngine::MapWhole(const std::string& path, const std::string& access) {
  UseMemoryMap = true;
  FileResult opened = Mapped.MapWhole(path, access);
  // Data has to be synced here because MapWhole calls Mapped directly instead of going through
  // Forward.
  SyncData();
  return opened;
}
bool FileEngine::NewFile(std::string path, uint64_t size) {
  return Forward([&](auto& file) { return file.NewFile(path.c_str(), size); });
}
bool FileEngine::NewFile(const char* path, uint64_t size) {
  return Forward([&](auto& file) { return file.NewFile(path, size); });
}
// Every forwarder goes through Forward, so each one leaves Data equal to the active backend's
// Data, on failure too.
bool FileEngine::SetView() {
  return Forward([](auto& file) { return file.SetView(); });
}
bool FileEngine::SetView(uint64_t offset, uint64_t size) {
  return Forward([&](auto& file) { return file.SetView(offset, size); });
}
void FileEngine::ClearView() {
  Forward([](auto& file) { file.ClearView(); });
}
bool FileEngine::FlushView() {
  return Forward([](auto& file) { return file.FlushView(); });
}
bool FileEngine::WriteToDisk(const uint8_t* bytes, uint64_t offset, uint64_t length) {
  return Forward([&](auto& file) { return file.WriteToDisk(bytes, offset, length); });
}
bool FileEngine::ResizeFile(uint64_t newSize) {
  return Forward([&](auto& file) { return file.ResizeFile(newSize); });
}
bool FileEngine::ChangeAccess(std::string access) {
  return Forward([&](auto& file) { return file.ChangeAccess(access); });
}
// Only the active backend's file is closed; a file open in the other backend stays open.
void FileEngine::ClearAll() {
  Forward([](auto& file) { file.ClearAll(); });
}

}  // namespace AppCore
