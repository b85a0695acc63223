// Memory for bytes that are written once and then kept: anonymous memory mapped on its own, in
// whole huge pages (2 MiB) and aligned to one, and advised to be backed by huge pages. Where
// transparent huge pages are opt-in, first writing such a block then costs a page fault per
// 2 MiB instead of one per 4 KiB, which is most of what filling fresh memory costs. Where they
// are not to be had, the block works the same with small pages.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

namespace Vorla {

class MappedBlock {
 public:
  static constexpr size_t kHugePage = size_t{2} << 20;

  // Maps at least `minBytes`, rounded up to whole huge pages (one at least), zero-filled. None
  // when the memory cannot be mapped.
  static std::optional<MappedBlock> Map(size_t minBytes);

  MappedBlock(MappedBlock&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedBlock(const MappedBlock&) = delete;
  MappedBlock& operator=(const MappedBlock&) = delete;
  MappedBlock& operator=(MappedBlock&&) = delete;
  ~MappedBlock();

  // The block's bytes; null once moved from.
  char* Bytes() const { return bytes_; }
  size_t Size() const { return size_; }

 private:
  MappedBlock(char* bytes, size_t size) : bytes_(bytes), size_(size) {}

  char* bytes_;
  size_t size_;
};

}  // namespace Vorla
