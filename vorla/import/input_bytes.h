// The bytes of vorla import's input, mapped read-only. A file that cannot be mapped (a pipe, a
// terminal, standard input) is first copied to a temporary file beside the output, removed
// again when the object goes, since the import reads its input twice.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "vorla/common/failure.h"

namespace AppCore {
class FileBeside;
}

namespace Vorla {

// The view stays valid while the object lives; the mapping is released with it.
class InputBytes {
 public:
  InputBytes();
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes();

  // Opens `path` ("-" is standard input). An input that is not a regular file is copied to a
  // file beside `spoolBeside` first. Fails, about `path`, when the input cannot be opened, read
  // or copied.
  Status Open(const std::string& path, const std::string& spoolBeside);
  std::string_view View() const { return {static_cast<const char*>(mapped_), size_}; }
  // Drops the whole pages inside bytes [offset, offset + n) from memory once they have been
  // read: the file still holds them and a later read maps them again.
  void Release(size_t offset, size_t n) const;

 private:
  bool Map(int fd, size_t size);
  // Copies what `fd` reads to a file beside `spoolBeside` and maps it.
  Status Spool(int fd, const std::string& path, const std::string& spoolBeside);

  void* mapped_ = nullptr;
  size_t size_ = 0;
  std::unique_ptr<AppCore::FileBeside> spool_;
};

}  // namespace Vorla
