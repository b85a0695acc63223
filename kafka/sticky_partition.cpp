// Kafka::StickyPartition (see sticky_partition.h).
#include "kafka/sticky_partition.h"

#include <utility>

namespace Kafka {

bool StickyPartition::Sticks(std::string_view partitioner, int64_t lingerMs) {
  // An unset partitioner is the library's default, consistent_random.
  const bool random = partitioner.empty() || partitioner == "random" || partitioner == "consistent_random" ||
                      partitioner == "murmur2_random" || partitioner == "fnv1a_random";
  return random && lingerMs > 0;
}

void StickyPartition::SetCandidates(std::vector<int32_t> partitions) {
  candidates_ = std::move(partitions);
  // -1 makes At draw on its next call, so a new candidate list takes effect at once rather than
  // after the linger.
  current_ = -1;
}

int32_t StickyPartition::At(int64_t nowNs) {
  if (candidates_.empty()) return -1;
  // A draw happens when nothing has been drawn yet or the linger has run out. For example, with a
  // 10 ms linger a draw at 1000 ms holds through 1009.999999 ms, and a call at 1010 ms draws
  // again.
  if (current_ < 0 || nowNs - drawnAtNs_ >= lingerNs_) {
    // candidates_ is non-empty here, so size - 1 cannot wrap.
    std::uniform_int_distribution<size_t> draw(0, candidates_.size() - 1);
    current_ = candidates_[draw(random_)];
    drawnAtNs_ = nowNs;
  }
  return current_;
}

}  // namespace Kafka
