// Run and per-second measures of vorla stream (see stream_stats.h).
#include "vorla/stream/stream_stats.h"

namespace Vorla {

namespace {

constexpr int64_t kSecondNs = 1000000000;

}  // namespace

void StreamStats::Sent(int64_t now, std::optional<int64_t> lateness) {
  SecondStats& second = SecondOf(now);
  ++second.sent;
  if (lateness) {
    lateness_.Record(*lateness);
    currentLateness_.Record(*lateness);
  }
}

void StreamStats::Delivered(int64_t now, int64_t latency) {
  ++SecondOf(now).delivered;
  deliveryLatency_.Record(latency);
}

void StreamStats::Failed(int64_t now) {
  ++SecondOf(now).failed;
}

std::vector<SecondStats> StreamStats::PerSecond() const {
  std::vector<SecondStats> rows = closed_;
  if (current_) rows.push_back(Closed());
  return rows;
}

SecondStats& StreamStats::SecondOf(int64_t now) {
  // Nearly every event falls in the second in progress: no division then.
  if (now < currentEnd_ && current_) return *current_;
  const uint64_t second = now > start_ ? static_cast<uint64_t>(now - start_) / kSecondNs : 0;
  if (!current_) current_ = SecondStats{};
  while (current_->second < second) {
    closed_.push_back(Closed());
    currentLateness_.Reset();  // costs nothing while the histogram is empty
    current_ = SecondStats{};
    current_->second = closed_.back().second + 1;
  }
  currentEnd_ = start_ + static_cast<int64_t>(current_->second + 1) * kSecondNs;
  return *current_;
}

// The second in progress with its lateness percentile filled in.
SecondStats StreamStats::Closed() const {
  SecondStats row = *current_;
  if (currentLateness_.Count() > 0) row.latenessP99Ns = currentLateness_.Percentile(0.99);
  return row;
}

}  // namespace Vorla
