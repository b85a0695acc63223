// Due times of paced sends (see schedule.h). Products of positions and periods are taken in
// 128 bits, where none of them can overflow, then brought back to int64_t saturating.
#include "vorla/stream/schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Vorla {

namespace {

using u128 = unsigned __int128;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMillion = 1000000;
constexpr int64_t kLargestMillionths = 1000000000000000000;  // 10^12 per second, or 10^12 times

int64_t Clamp(__int128 value) {
  return static_cast<int64_t>(std::clamp<__int128>(value, std::numeric_limits<int64_t>::min(), kMax));
}

// `base` plus a non-negative offset, saturating at the largest int64_t (an offset of 2 × max
// saturates from any base).
int64_t Later(int64_t base, u128 offset) {
  return Clamp(static_cast<__int128>(base) + static_cast<__int128>(std::min<u128>(offset, u128(kMax) * 2)));
}

// A positive factor in millionths, or nothing outside [1, 10^18] millionths.
std::optional<int64_t> ToMillionths(double value) {
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  const double millionths = std::round(value * kMillion);
  if (millionths < 1 || millionths > static_cast<double>(kLargestMillionths)) return std::nullopt;
  return static_cast<int64_t>(millionths);
}

}  // namespace

PeriodicSchedule PeriodicSchedule::Interval(int64_t start, uint64_t intervalNs) {
  return PeriodicSchedule(start, intervalNs, 1);
}

std::optional<PeriodicSchedule> PeriodicSchedule::Rate(int64_t start, double rate) {
  const std::optional<int64_t> millionths = ToMillionths(rate);
  if (!millionths) return std::nullopt;
  // 10^9 / R ns = 10^15 / (R in millionths) ns.
  return PeriodicSchedule(start, u128(1000000000) * kMillion, static_cast<u128>(*millionths));
}

int64_t PeriodicSchedule::Due(uint64_t k) const {
  // k < 2^64 and periodNum_ < 2^64: the product fits.
  return Later(start_, k * periodNum_ / periodDen_);
}

uint64_t PeriodicSchedule::DueBy(int64_t now) const {
  constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();
  if (Unpaced()) return kAll;
  if (now < start_) return 0;
  // Message k is due by now when floor(k × num / den) ≤ e, that is when k × num < (e + 1) × den:
  // the count is ceil((e + 1) × den / num). (e + 1) < 2^64 and den ≤ 10^18 < 2^60: no overflow.
  const u128 elapsed = static_cast<u128>(static_cast<__int128>(now) - start_);
  const u128 count = ((elapsed + 1) * periodDen_ + periodNum_ - 1) / periodNum_;
  return count > kAll ? kAll : static_cast<uint64_t>(count);
}

LoopTiming MeasureLoop(std::span<const int64_t> eventTimes) {
  LoopTiming timing;
  if (eventTimes.empty()) return timing;
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < eventTimes.size(); ++i) {
    if (eventTimes[i] > eventTimes[i - 1]) {
      gaps.push_back(Clamp(static_cast<__int128>(eventTimes[i]) - eventTimes[i - 1]));
    }
  }
  if (!gaps.empty()) {
    const auto middle = gaps.begin() + static_cast<ptrdiff_t>((gaps.size() - 1) / 2);
    std::nth_element(gaps.begin(), middle, gaps.end());
    timing.medianGap = *middle;
  }
  const int64_t latest = *std::max_element(eventTimes.begin(), eventTimes.end());
  timing.span = Clamp(static_cast<__int128>(latest) - eventTimes.front() + timing.medianGap);
  return timing;
}

std::optional<EventTimeSchedule> EventTimeSchedule::Create(int64_t start, const Options& options) {
  const std::optional<int64_t> millionths = ToMillionths(options.speed);
  if (!millionths || options.loopSpan < 0 || (options.maxGapNs && *options.maxGapNs < 0)) return std::nullopt;
  return EventTimeSchedule(start, *millionths, options);
}

int64_t EventTimeSchedule::Next(std::optional<int64_t> eventTime) {
  if (!eventTime) return lastDue_;
  const int64_t t = *eventTime;
  if (!anchored_) {
    anchored_ = true;
    anchorEvent_ = t;
    anchorDue_ = lastDue_;
    latestEvent_ = t;
    return lastDue_;
  }
  if (t < latestEvent_) return lastDue_;
  latestEvent_ = t;
  // t ≥ anchorEvent_: the anchor is an earlier row's event time, or lies before it.
  const u128 elapsedEvent = static_cast<u128>(static_cast<__int128>(t) - anchorEvent_);
  int64_t due = Later(anchorDue_, elapsedEvent * kMillion / static_cast<u128>(speedMillionths_));
  if (maxGapNs_ && static_cast<__int128>(due) - lastDue_ > *maxGapNs_) {
    due = Later(lastDue_, static_cast<u128>(*maxGapNs_));
    anchorEvent_ = t;
    anchorDue_ = due;
  }
  lastDue_ = due;
  return due;
}

void EventTimeSchedule::NextLoop() {
  if (!anchored_) return;
  // The latest row so far, due at lastDue_, stands at latestEvent_ − span in the next pass's
  // terms.
  latestEvent_ = Clamp(static_cast<__int128>(latestEvent_) - loopSpan_);
  anchorEvent_ = latestEvent_;
  anchorDue_ = lastDue_;
}

}  // namespace Vorla
