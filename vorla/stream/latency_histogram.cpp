// Log-linear duration histogram (see latency_histogram.h).
#include "vorla/stream/latency_histogram.h"

#include <algorithm>
#include <cmath>

namespace Vorla {

// (64 - 7) × 128 = 7296 counters, all zero.
LatencyHistogram::LatencyHistogram() : counts_(kBuckets, 0) {}

// Inverts BucketOf: value 300 has exponent 8 and lands in bucket 2 × 128 + 22 = 278; here shift =
// 278 / 128 - 1 = 1, low = 150 << 1 = 300, width 2, so the middle is 301.
uint64_t LatencyHistogram::MiddleOf(size_t bucket) {
  if (bucket < 2 * kSub) return bucket;
  const int shift = static_cast<int>(bucket / kSub) - 1;  // = exponent - kSubBits
  const uint64_t low = (kSub + bucket % kSub) << shift;
  const uint64_t width = uint64_t{1} << shift;
  return low + width / 2;
}

int64_t LatencyHistogram::Percentile(double q) const {
  if (count_ == 0) return 0;
  // Nearest rank: with 3 samples q = 0.5 gives ceil(1.5) = 2; ranks below 1 become 1 and ranks
  // past the count become the count.
  const double rank = std::ceil(q * static_cast<double>(count_));
  const uint64_t wanted = rank < 1 ? 1 : rank >= static_cast<double>(count_) ? count_ : static_cast<uint64_t>(rank);
  uint64_t seen = 0;
  // Counts are summed in bucket order, which is increasing value, until they reach the wanted
  // rank.
  for (size_t bucket = 0; bucket < counts_.size(); ++bucket) {
    seen += counts_[bucket];
    // The true sample lies within [min_, max_]: clamping only brings the estimate closer.
    if (seen >= wanted) return static_cast<int64_t>(std::clamp(MiddleOf(bucket), min_, max_));
  }
  return Max();
}

void LatencyHistogram::Reset() {
  // An empty histogram already has all counters at zero, so the fill of 7296 counters is skipped.
  if (count_ == 0) return;
  std::fill(counts_.begin(), counts_.end(), 0);
  count_ = 0;
  // kNoMin lies above every value, so the next Record sets min_.
  min_ = kNoMin;
  max_ = 0;
}

}  // namespace Vorla
