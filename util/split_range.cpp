// AppCore::Tools::SplitRange: even division of an index range.
#include "util/split_range.h"

#include <algorithm>
#include <limits>

namespace AppCore::Tools {
namespace {

// The length of the range from `start`, cut so that its end stays representable.
uint64_t FittedLength(uint64_t start, uint64_t length) {
  return std::min(length, std::numeric_limits<uint64_t>::max() - start);
}

}  // namespace

std::vector<uint64_t> SplitRange(uint64_t start, uint64_t length, uint32_t parts) {
  const uint64_t count = std::max<uint32_t>(parts, 1);
  length = FittedLength(start, length);
  const uint64_t step = length / count;
  const uint64_t remainder = length % count;
  std::vector<uint64_t> bounds;
  bounds.reserve(count + 1);
  // k * step + min(k, remainder) never exceeds length, so nothing overflows.
  for (uint64_t k = 0; k <= count; ++k) bounds.push_back(start + k * step + std::min(k, remainder));
  return bounds;
}

std::vector<uint64_t> SplitRange(uint64_t start, uint64_t length, uint32_t parts, uint64_t minPartSize) {
  if (minPartSize == 0) return SplitRange(start, length, parts);
  length = FittedLength(start, length);
  // Counted in 64 bits: a range needing more than 2^32 pieces still limits nothing.
  const uint64_t needed = length / minPartSize + (length % minPartSize != 0 ? 1 : 0);
  const uint64_t limited = std::min<uint64_t>(parts, needed);
  return SplitRange(start, length, static_cast<uint32_t>(limited));
}

}  // namespace AppCore::Tools
