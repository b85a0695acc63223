// AppCore::Tools::SplitRange: the boundaries that divide an index range into
// consecutive pieces of nearly equal length.
#pragma once

#include <cstdint>
#include <vector>

namespace AppCore::Tools {

// Splits the range [start, start + length) into `parts` consecutive pieces
// whose lengths differ by at most one, the longer pieces first. Returns
// parts + 1 ascending boundaries: entry k = start + k * (length / parts) +
// min(k, length % parts), so the first is `start` and the last start + length;
// piece k runs from entry k to entry k + 1.
//
// Never fails: 0 parts counts as 1 (the whole range, two boundaries), and a
// range running past the largest 64-bit index is cut to end there.
std::vector<uint64_t> SplitRange(uint64_t start, uint64_t length, uint32_t parts);

// As above with at most as many parts as pieces of `minPartSize` are needed to
// cover the range (the ceiling of length / minPartSize); pieces may still come
// out shorter than the minimum (length 10, minimum 4, 8 parts: 4, 3, 3). An
// empty range gives one empty piece; a minimum of 0 sets no limit.
std::vector<uint64_t> SplitRange(uint64_t start, uint64_t length, uint32_t parts, uint64_t minPartSize);

}  // namespace AppCore::Tools
