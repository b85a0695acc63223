// The partition librdkafka's random partitioners give keyless messages: one partition drawn at
// random, kept for sticky.partitioning.linger.ms, then drawn afresh. The producer draws it once
// per batch of keyless messages and hands the whole batch to that partition, where the library
// would run its partitioner, take two locks and read the clock for every message.
#pragma once

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace Kafka {

class StickyPartition {
 public:
  // Whether keyless messages stick to a partition with the "partitioner" setting (empty when
  // not set) and sticky.partitioning.linger.ms: only the random partitioners stick them, and
  // only with a linger above 0. The others hash the missing key or draw every message afresh.
  static bool Sticks(std::string_view partitioner, int64_t lingerMs);

  StickyPartition(int64_t lingerMs, uint64_t seed) : lingerNs_(lingerMs * 1000000), random_(seed) {}

  // The partitions a draw may give (those with a leader); none: At gives no partition.
  void SetCandidates(std::vector<int32_t> partitions);

  // The partition of keyless messages handed over at `nowNs` (monotonic), or -1 (any partition:
  // the library's partitioner chooses) when there are no candidates.
  int32_t At(int64_t nowNs);

 private:
  int64_t lingerNs_;
  std::minstd_rand random_;
  std::vector<int32_t> candidates_;
  int32_t current_ = -1;
  int64_t drawnAtNs_ = 0;
};

}  // namespace Kafka
