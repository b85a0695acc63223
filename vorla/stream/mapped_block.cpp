// MappedBlock (see mapped_block.h).
#include "vorla/stream/mapped_block.h"

#include <sys/mman.h>

#include <cstdint>

namespace Vorla {

std::optional<MappedBlock> MappedBlock::Map(size_t minBytes) {
  if (minBytes > SIZE_MAX / 2) return std::nullopt;
  const size_t size = minBytes <= kHugePage ? kHugePage : (minBytes + kHugePage - 1) / kHugePage * kHugePage;
  // A huge page backs only aligned memory: the mapping is a huge page larger than the block, and
  // what lies outside the aligned block is unmapped again.
  const size_t mappedSize = size + kHugePage;
  void* mapped = mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return std::nullopt;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t begin = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  const uintptr_t end = begin + size;
  if (begin > start) munmap(mapped, begin - start);
  if (start + mappedSize > end) munmap(reinterpret_cast<void*>(end), start + mappedSize - end);
  char* const bytes = reinterpret_cast<char*>(begin);
  madvise(bytes, size, MADV_HUGEPAGE);  // only advice: refused, the block still works
  return MappedBlock(bytes, size);
}

MappedBlock::~MappedBlock() {
  if (bytes_ != nullptr) munmap(bytes_, size_);
}

}  // namespace Vorla
