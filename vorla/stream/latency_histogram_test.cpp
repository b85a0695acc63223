/*
 * Checks LatencyHistogram against exact nearest-rank percentiles computed from a sorted copy of
 * the same samples. Random data of four shapes and several sizes and single values at bucket edges
 * go through one check: the count, the maximum, every quantile within the documented bound and
 * between the extremes. Further tests cover the empty histogram, negative and largest durations,
 * and that Reset lets later samples stand alone.
 */
#include "vorla/stream/latency_histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

using Vorla::LatencyHistogram;

constexpr int64_t kMaxNs = std::numeric_limits<int64_t>::max();
// Quantiles 0 and 1 exercise the clamping to the smallest and the largest sample.
constexpr double kQuantiles[] = {0.0, 0.01, 0.5, 0.9, 0.99, 0.999, 1.0};

// The sample of nearest rank ceil(q × n), as LatencyHistogram documents it.
int64_t ExactPercentile(std::vector<int64_t> sorted, double q) {
  const double rank = std::ceil(q * static_cast<double>(sorted.size()));
  // Rank 0 maps to the first sample and ranks past the size to the last; for 3 samples and q = 0.5
  // the rank is 2 and the index 1.
  const size_t index = rank < 1 ? 0 : std::min(sorted.size(), static_cast<size_t>(rank)) - 1;
  return sorted[index];
}

// Every percentile lies within the documented bound of the exact one: equal below 256 ns,
// within 1/256 above; and none lies outside the smallest and the largest sample.
void ExpectWithinBound(const LatencyHistogram& histogram, std::vector<int64_t> samples, const char* name) {
  // `samples` is a copy, so sorting it leaves the caller's vector as it was.
  std::sort(samples.begin(), samples.end());
  EXPECT_EQ(histogram.Count(), samples.size()) << name;
  EXPECT_EQ(histogram.Max(), samples.back()) << name;
  for (const double q : kQuantiles) {
    const int64_t exact = ExactPercentile(samples, q);
    const int64_t estimate = histogram.Percentile(q);
    EXPECT_GE(estimate, samples.front()) << name << " q=" << q;
    EXPECT_LE(estimate, samples.back()) << name << " q=" << q;
    if (exact < 256) {
      EXPECT_EQ(estimate, exact) << name << " q=" << q;
    } else {
      // The tolerance scales with the exact value: for 25600 ns it is 100 ns.
      EXPECT_LE(std::abs(static_cast<double>(estimate) - static_cast<double>(exact)), exact / 256.0)
          << name << " q=" << q << " exact " << exact;
    }
  }
}

TEST(LatencyHistogram, PercentilesOfRandomDataWithinBound) {
  // A fixed seed makes every run draw the same samples.
  std::mt19937_64 rng(11);
  const struct {
    const char* name;
    std::function<int64_t()> draw;
  } cases[] = {
      {"small, exact region", [&] { return static_cast<int64_t>(rng() % 300); }},
      {"uniform to 10 ms", [&] { return static_cast<int64_t>(rng() % 10000000); }},
      {"log-uniform over 1 ns to 2^62 ns", [&] { return static_cast<int64_t>(rng() >> (2 + rng() % 62)); }},
      {"exponential, mean 2 ms", [&] { return static_cast<int64_t>(std::exponential_distribution<>(1 / 2e6)(rng)); }},
  };
  for (const auto& c : cases) {
    // Counts of 1 to 3 are where nearest-rank rounding picks different samples for nearby
    // quantiles.
    for (const size_t n : {1, 2, 3, 100, 100000}) {
      LatencyHistogram histogram;
      std::vector<int64_t> samples;
      for (size_t i = 0; i < n; ++i) {
        samples.push_back(c.draw());
        histogram.Record(samples.back());
      }
      ExpectWithinBound(histogram, samples, c.name);
    }
  }
}

// Samples at the edges of buckets, where a wrong bucket or a wrong middle shows first.
TEST(LatencyHistogram, BucketEdges) {
  // power / 128 is the bucket width from 2^exponent on, so the five values straddle the power
  // itself and the edge between its first two buckets; exponent 62 is the last whose power fits in
  // int64.
  for (int exponent = 7; exponent <= 62; ++exponent) {
    const int64_t power = int64_t{1} << exponent;
    for (const int64_t value : {power - 1, power, power + 1, power + power / 128 - 1, power + power / 128}) {
      LatencyHistogram histogram;
      histogram.Record(value);
      histogram.Record(value);
      ExpectWithinBound(histogram, {value, value}, "edge");
    }
  }
}

TEST(LatencyHistogram, EmptySingleAndExtremes) {
  LatencyHistogram histogram;
  EXPECT_EQ(histogram.Count(), 0u);
  EXPECT_EQ(histogram.Max(), 0);
  EXPECT_EQ(histogram.Percentile(0.99), 0);

  histogram.Record(1234567);
  for (const double q : kQuantiles) {
    // With one sample min_ and max_ are equal, so clamping gives it back exactly.
    EXPECT_EQ(histogram.Percentile(q), 1234567) << q;  // the extremes bound the bucket's middle
  }

  LatencyHistogram extremes;
  extremes.Record(-5);  // ahead of time: not late
  extremes.Record(kMaxNs);
  extremes.Record(kMaxNs - 1);
  // -5 is counted as 0, the smallest sample.
  EXPECT_EQ(extremes.Percentile(0), 0);
  EXPECT_EQ(extremes.Max(), kMaxNs);
  EXPECT_LE(extremes.Percentile(0.5), kMaxNs);
  // The median is rank 2 of 3, kMaxNs - 1, which lies in the top bucket; the estimate must be
  // within 1/256 of it.
  EXPECT_GE(extremes.Percentile(0.5), kMaxNs - kMaxNs / 256);
}

TEST(LatencyHistogram, ResetForgetsSamples) {
  LatencyHistogram histogram;
  for (int64_t v = 0; v < 1000; ++v) histogram.Record(v * 1000);
  histogram.Reset();
  EXPECT_EQ(histogram.Count(), 0u);
  EXPECT_EQ(histogram.Max(), 0);
  histogram.Record(300);
  histogram.Record(100);
  // Both samples are in the exact region: rank 1 of 2 is 100 and rank 2 is 300, which the thousand
  // earlier samples would have moved had Reset kept them.
  EXPECT_EQ(histogram.Percentile(0.5), 100);
  EXPECT_EQ(histogram.Percentile(0.99), 300);
}

}  // namespace
