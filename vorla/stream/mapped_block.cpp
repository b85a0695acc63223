// MappedBlock (see mapped_block.h).
#include "vorla/stream/mapped_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace Vorla {

MappedBlock::MappedBlock(size_t minBytes) {
  if (minBytes > SIZE_MAX / 2) throw std::bad_alloc();
  size_ = minBytes <= kHugePage ? kHugePage : (minBytes + kHugePage - 1) / kHugePage * kHugePage;
  // A huge page backs only aligned memory: the mapping is a huge page larger than the block, and
  // what lies outside the aligned block is unmapped again.
  const size_t mappedSize = size_ + kHugePage;
  void* mapped = mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t begin = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  const uintptr_t end = begin + size_;
  if (begin > start) munmap(mapped, begin - start);
  if (start + mappedSize > end) munmap(reinterpret_cast<void*>(end), start + mappedSize - end);
  bytes_ = reinterpret_cast<char*>(begin);
  madvise(bytes_, size_, MADV_HUGEPAGE);  // only advice: refused, the block still works
}

MappedBlock::~MappedBlock() {
  if (bytes_ != nullptr) munmap(bytes_, size_);
}

}  // namespace Vorla
