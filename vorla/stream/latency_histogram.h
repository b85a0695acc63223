// Durations in nanoseconds counted in a fixed log-linear histogram, for the percentiles of a
// whole run however many samples it has: memory is fixed (7296 counters, 57 KiB) and recording
// is a few instructions.
//
// Buckets: every value below 256 ns has its own; above, each power of two [2^e, 2^(e+1)) is cut
// into 128 equal buckets. A percentile is read as the middle of its bucket, so it is exact below
// 256 ns and otherwise within 1/256 (0.4%) of the sample it stands for; it never lies outside
// the smallest and the largest sample, which are kept exactly.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vorla {

class LatencyHistogram {
 public:
  LatencyHistogram();

  // Counts one duration; a negative one counts as 0 (a send ahead of its due time is not late).
  void Record(int64_t ns) {
    const uint64_t value = ns > 0 ? static_cast<uint64_t>(ns) : 0;
    ++counts_[BucketOf(value)];
    ++count_;
    if (value > max_) max_ = value;
    if (value < min_) min_ = value;
  }

  uint64_t Count() const { return count_; }
  int64_t Max() const { return static_cast<int64_t>(max_); }  // 0 when empty
  // The sample of rank ceil(q × Count()) in increasing order (nearest rank; the smallest for
  // q ≤ 0, the largest for q ≥ 1), within the bound above. 0 when empty.
  int64_t Percentile(double q) const;
  // Forgets every sample, keeping the memory.
  void Reset();

 private:
  static constexpr int kSubBits = 7;  // 2^7 buckets per power of two
  static constexpr uint64_t kSub = uint64_t{1} << kSubBits;
  // Durations reach 2^63 - 1: the 2 × kSub exact buckets, then kSub for each power of two from
  // 2^(kSubBits + 1) to 2^62. Bucket (e - kSubBits + 1) × kSub + s covers
  // [2^e + s × 2^(e - kSubBits), 2^e + (s + 1) × 2^(e - kSubBits)).
  static constexpr size_t kBuckets = (64 - kSubBits) * kSub;

  static size_t BucketOf(uint64_t value) {
    if (value < 2 * kSub) return static_cast<size_t>(value);
    const int exponent = 63 - std::countl_zero(value);  // value in [2^exponent, 2^(exponent+1))
    const int shift = exponent - kSubBits;
    return static_cast<size_t>((exponent - kSubBits + 1) * kSub + ((value >> shift) - kSub));
  }
  static uint64_t MiddleOf(size_t bucket);
  static constexpr uint64_t kNoMin = ~uint64_t{0};  // above every sample

  std::vector<uint64_t> counts_;
  uint64_t count_ = 0;
  uint64_t min_ = kNoMin;
  uint64_t max_ = 0;
};

}  // namespace Vorla
