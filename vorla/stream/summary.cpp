// A run's lines on standard error (see summary.h).
#include "vorla/stream/summary.h"

#include <cstdio>

namespace Vorla {

namespace {

// Converts nanoseconds to milliseconds for printing; for example 2,500,000 ns prints as 2.500 ms.
double Ms(int64_t ns) {
  return ns / 1e6;
}

// "NAME p50 A ms, p99 B ms, max C ms", or "NAME none" without a sample.
void PrintMeasure(const char* name, const LatencyHistogram& h) {
  // With no samples the name is followed by "none", and no percentile or maximum is asked of the
  // histogram.
  if (h.Count() == 0) {
    std::fprintf(stderr, "%s none", name);
  } else {
    std::fprintf(stderr, "%s p50 %.3f ms, p99 %.3f ms, max %.3f ms", name, Ms(h.Percentile(0.5)),
                 Ms(h.Percentile(0.99)), Ms(h.Max()));
  }
}

}  // namespace

// The column is printed with %.*s and an explicit length because a string_view need not end in a
// null character.
void PrintNoEventTime(long row, std::string_view timeColumn) {
  std::fprintf(stderr,
               "vorla stream: row %ld: no event time in column '%.*s'; sent unpaced (further such rows are "
               "counted)\n",
               row, static_cast<int>(timeColumn.size()), timeColumn.data());
}

void PrintProgress(const Kafka::ProducerCounts& counts, const StreamStats& stats, double seconds) {
  const StreamTotals totals = StreamTotals::Of(counts);
  // The leading carriage return moves back to the line's start, and the missing newline leaves the
  // cursor there, so each call overwrites the previous progress line. The trailing spaces cover
  // what a longer earlier line left behind. The rate is sent over elapsed seconds (500 sent at 2.0
  // s prints 500 msg/s), or 0 when no time has passed.
  std::fprintf(
      stderr,
      "\rsent %llu  delivered %llu  failed %llu  %.0f msg/s  late p99 %.1f ms  latency p99 %.1f ms   ",
      static_cast<unsigned long long>(totals.sent), static_cast<unsigned long long>(totals.delivered),
      static_cast<unsigned long long>(totals.failed), seconds > 0 ? totals.sent / seconds : 0.0,
      Ms(stats.Lateness().Percentile(0.99)), Ms(stats.DeliveryLatency().Percentile(0.99)));
}

// Call this after the last PrintProgress, whose line has no newline of its own.
void EndProgress() {
  std::fputc('\n', stderr);
}

void PrintSummary(const StreamTotals& t, const StreamStats& stats, const EventTimeCounts& eventTimes) {
  // The rate's parenthesis stays open so that the optional mean interval can go inside it before
  // the closing ")\n" is printed.
  std::fprintf(stderr,
               "vorla stream: sent %llu, delivered %llu, failed %llu, undelivered %llu in %.3f s (%.0f msg/s",
               static_cast<unsigned long long>(t.sent), static_cast<unsigned long long>(t.delivered),
               static_cast<unsigned long long>(t.failed), static_cast<unsigned long long>(t.undelivered),
               t.seconds, t.seconds > 0 ? t.sent / t.seconds : 0.0);
  // Left out when the mean interval is zero or negative.
  if (t.meanIntervalMs > 0) std::fprintf(stderr, ", mean interval %.4f ms", t.meanIntervalMs);
  std::fprintf(stderr, ")\n");
  if (!t.failedBy.empty()) {
    std::fprintf(stderr, "vorla stream: failed by error:");
    // The first entry gets a space and each later one ", ", giving for example "failed by error: A
    // 3, B 1".
    const char* separator = " ";
    for (const auto& [code, count] : t.failedBy) {
      // Each failure code is printed as its name through Kafka::Error, followed by how many
      // messages failed with it.
      std::fprintf(stderr, "%s%s %llu", separator, Kafka::Error(code).Name(),
                   static_cast<unsigned long long>(count));
      separator = ", ";
    }
    std::fprintf(stderr, "\n");
  }
  // The measures on a line of their own, so that readers of the line above keep working.
  std::fprintf(stderr, "vorla stream: ");
  // Lateness and delivery latency are each printed through PrintMeasure, with "; " between them.
  // The event-time counts then end the line.
  PrintMeasure("lateness", stats.Lateness());
  std::fprintf(stderr, "; ");
  PrintMeasure("delivery latency", stats.DeliveryLatency());
  std::fprintf(stderr, "; out of order %llu, unparsed time %llu\n",
               static_cast<unsigned long long>(eventTimes.outOfOrder),
               static_cast<unsigned long long>(eventTimes.unparsedTime));
}

}  // namespace Vorla
