// AppCore::CharBuffer: an owned block of raw bytes from the C heap, exactly
// Size bytes long (no spare capacity), movable and not copyable.
#pragma once

#include <cstdint>

namespace AppCore {

class CharBuffer {
 public:
  // First byte of the block; null when the buffer is empty. A block of size 0
  // (adopted or allocated) may leave Data non-null; it is still owned.
  char* Data = nullptr;
  // Number of bytes in the block.
  uint64_t Size = 0;

  CharBuffer() = default;
  // Adopts `data` without copying; it must come from malloc/calloc/realloc,
  // since the buffer will free it.
  CharBuffer(char* data, uint64_t size) : Data(data), Size(size) {}
  // malloc of `size` bytes, contents uninitialised. Throws std::bad_alloc when
  // a nonzero size cannot be allocated.
  explicit CharBuffer(uint64_t size);
  // calloc of `count` elements of `elementSize` bytes, contents zero. Throws
  // std::bad_alloc when the product overflows or cannot be allocated.
  CharBuffer(uint64_t count, uint64_t elementSize);

  CharBuffer(CharBuffer&& other) noexcept;
  CharBuffer& operator=(CharBuffer&& other) noexcept;
  CharBuffer(const CharBuffer&) = delete;
  CharBuffer& operator=(const CharBuffer&) = delete;
  ~CharBuffer();

  // Equal when the sizes match and the bytes compare equal; two empty buffers are equal.
  bool operator==(const CharBuffer& other) const;
  bool operator!=(const CharBuffer& other) const { return !(*this == other); }

  // Frees the block; the buffer becomes empty.
  void Clear();
  // Reallocates to exactly `newSize` bytes (0 empties the buffer). The first
  // min(old, new) bytes survive; added bytes are uninitialised. On failure
  // throws std::bad_alloc and leaves the buffer as it was.
  void Resize(uint64_t newSize);
  // Resize to `minSize` when the buffer is smaller; never shrinks, no slack.
  void Grow(uint64_t minSize);
};

}  // namespace AppCore
