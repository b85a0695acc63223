// AppCore::CharBuffer: allocation, reallocation and release of the owned block.
#include "fileio/char_buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace AppCore {

// A null result from malloc is accepted for a size of 0, since malloc(0) may return null. Only a
// nonzero request that yields null throws.
CharBuffer::CharBuffer(uint64_t size) : Data(static_cast<char*>(std::malloc(size))), Size(size) {
  if (Data == nullptr && size != 0) throw std::bad_alloc();
}

CharBuffer::CharBuffer(uint64_t count, uint64_t elementSize)
    : Data(static_cast<char*>(std::calloc(count, elementSize))), Size(count * elementSize) {
  // calloc itself refuses a count × size product that overflows.
  if (Data == nullptr && count != 0 && elementSize != 0) throw std::bad_alloc();
}

CharBuffer::CharBuffer(CharBuffer&& other) noexcept : Data(other.Data), Size(other.Size) {
  other.Data = nullptr;
  other.Size = 0;
}

CharBuffer& CharBuffer::operator=(CharBuffer&& other) noexcept {
  // The self-check matters because the old block is freed before the new one is adopted. Without
  // it, `a = std::move(a)` would free the block and then keep the freed pointer.
  if (this != &other) {
    std::free(Data);
    Data = other.Data;
    Size = other.Size;
    other.Data = nullptr;
    other.Size = 0;
  }
  return *this;
}

CharBuffer::~CharBuffer() {
  std::free(Data);
}

bool CharBuffer::operator==(const CharBuffer& other) const {
  // memcmp is skipped at size 0 because either Data may be null there. Two default-constructed
  // buffers compare equal without touching memory.
  return Size == other.Size && (Size == 0 || std::memcmp(Data, other.Data, Size) == 0);
}

void CharBuffer::Clear() {
  std::free(Data);
  Data = nullptr;
  Size = 0;
}

void CharBuffer::Resize(uint64_t newSize) {
  // An unchanged size returns before realloc, so Data keeps its address.
  if (newSize == Size) return;
  if (newSize == 0) {
    Clear();
    return;
  }
  // The result goes into a temporary so that a failed realloc leaves the old block still in Data
  // and owned.
  void* moved = std::realloc(Data, newSize);
  if (moved == nullptr) throw std::bad_alloc();
  Data = static_cast<char*>(moved);
  Size = newSize;
}

void CharBuffer::Grow(uint64_t minSize) {
  if (Size < minSize) Resize(minSize);
}

}  // namespace AppCore
