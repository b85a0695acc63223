// The bytes of vorla import's input file: mapped when it is a regular file, read otherwise
// (a pipe, a device).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Vorla {

// The view stays valid while the object lives; the mapping is released with it.
class InputBytes {
 public:
  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes();

  // False with `error` set ("<path>: <why>") when the file cannot be opened or read.
  bool Open(const std::string& path, std::string& error);
  std::string_view View() const {
    return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), size_) : read_;
  }

 private:
  void* mapped_ = nullptr;
  size_t size_ = 0;
  std::string read_;
};

// The LF bytes of `text`.
size_t CountLineEnds(std::string_view text);

}  // namespace Vorla
