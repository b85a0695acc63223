// vorla stream (see stream.h).
#include "vorla/stream/stream.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kafka/producer.h"
#include "table/mini_frad.h"
#include "vorla/stream/encoded_rows.h"
#include "vorla/stream/event_time.h"
#include "vorla/stream/instances.h"
#include "vorla/stream/message_sink.h"
#include "vorla/stream/producer_properties.h"
#include "rowformat/row_encoder.h"
#include "vorla/stream/schedule.h"
#include "vorla/stream/stream_stats.h"
#include "vorla/stream/stream_stats_json.h"
#include "vorla/common/table_file.h"

namespace Vorla {

namespace {

// How many times SIGINT or SIGTERM arrived (up to 2): the first stops the sending, the second
// also the final wait for deliveries.
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
  stopRequested = stopRequested == 0 ? 1 : 2;
}

int64_t ClockNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t NowNs() {
  return ClockNs(CLOCK_MONOTONIC);
}

// Sleeps until the monotonic clock reads `deadline`; a signal ends the sleep early only when it
// asked the run to stop.
void SleepUntil(int64_t deadline) {
  const timespec at{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR && stopRequested == 0) {
  }
}

// How far --start-at may lie from now, either way: instances started apart share a start minutes
// or hours away, and every schedule computed from it stays far inside int64 nanoseconds.
constexpr int64_t kStartAtReachNs = 7LL * 24 * 3600 * 1000000000;

// Floor division of nanoseconds to milliseconds, for instants before 1970 as well.
int64_t FloorMs(int64_t ns) {
  return ns / 1000000 - (ns % 1000000 < 0 ? 1 : 0);
}

double Ms(int64_t ns) {
  return ns / 1e6;
}

// The run's totals as the sink's counts stand: `failed` holds the messages it refused and
// those whose delivery failed.
void TakeCounts(const Kafka::ProducerCounts& counts, StreamTotals& totals) {
  totals.sent = counts.accepted;
  totals.delivered = counts.delivered;
  totals.failed = counts.refused + counts.failed;
  totals.undelivered = counts.Unsettled();
}

void PrintProgress(const Kafka::ProducerCounts& counts, const StreamStats& stats, double seconds) {
  StreamTotals totals;
  TakeCounts(counts, totals);
  std::fprintf(stderr, "\rsent %llu  delivered %llu  failed %llu  %.0f msg/s  late p99 %.1f ms  latency p99 %.1f ms   ",
               static_cast<unsigned long long>(totals.sent),
               static_cast<unsigned long long>(totals.delivered),
               static_cast<unsigned long long>(totals.failed), seconds > 0 ? totals.sent / seconds : 0.0,
               Ms(stats.Lateness().Percentile(0.99)), Ms(stats.DeliveryLatency().Percentile(0.99)));
}

// Unpaced, delivery reports are served once per this many messages (and whenever the
// producer's queue is full) rather than after every message: they wait in the producer's
// queue meanwhile, and the sending loop spends its time on sending.
constexpr uint64_t kPollEvery = 1024;

// Unpaced, or at a rate that leaves several messages due at once, rows are handed over up to
// this many at a time in one batch.
constexpr size_t kBatchRows = 64;

// The most bytes of encoded messages a run keeps for reuse: a table whose messages need more
// has its rows past that encoded in every pass.
constexpr size_t kReuseBytes = 64 << 20;

// What the options name in the table, checked before anything is sent.
struct StreamPlan {
  RowFormat::Format format = RowFormat::Format::kMessages;
  long keyColumn = -1;
  std::vector<std::pair<std::string, long>> headers;  // header name, column
  std::optional<EventTimeColumn> eventTime;
  LoopTiming loopTiming;                  // with --speed or --live: the table's pass
  std::optional<int64_t> firstEventTime;  // with --live: the first event time the run meets
  InstanceShare share;                    // the rows this instance sends
};

// The publishing run over a loaded table with a ready sink.
class Publisher {
 public:
  // `reuse`, when given, keeps the rows' messages from pass to pass; it must outlive the sink's
  // producer, which takes the stored messages without a copy. The schedule starts at `start`
  // (monotonic), which is `startWallNs` by the wall clock.
  Publisher(const StreamOptions& options, const StreamPlan& plan, MiniFrad& table, MessageSink& sink,
            EncodedRows* reuse, StreamTotals& totals, StreamStats& stats, int64_t start, int64_t startWallNs)
      : options_(options),
        plan_(plan),
        table_(table),
        encoder_(table, plan.format),
        sink_(sink),
        reuse_(reuse),
        totals_(totals),
        stats_(stats),
        start_(start),
        periodic_(PeriodicSchedule::Interval(start, options.intervalMs * 1000000)) {
    if (options.rate) periodic_ = *PeriodicSchedule::Rate(start, *options.rate);
    if (options.speed) {
      EventTimeSchedule::Options pacing{*options.speed, std::nullopt, plan.loopTiming.span};
      if (options.maxGapMs) pacing.maxGapNs = static_cast<int64_t>(*options.maxGapMs) * 1000000;
      byEventTime_ = EventTimeSchedule::Create(start, pacing);
    }
    if (options.live && plan.firstEventTime) shiftNs_ = startWallNs - *plan.firstEventTime;
  }

  void Run() {
    const bool progress = isatty(STDERR_FILENO) == 1;
    const bool paced = byEventTime_ || !periodic_.Unpaced();
    // A start still to come (--start-at) is waited for, unpaced runs included.
    SleepUntil(start_);
    const int64_t runStart = NowNs();
    int64_t nextReport = runStart + 1000000000;
    int64_t firstSend = 0;
    int64_t lastSend = 0;
    long row = static_cast<long>(options_.start);
    uint64_t handed = 0;  // rows taken from the table so far
    uint64_t polledAt = 0;
    while (stopRequested == 0 && (options_.count == 0 || handed < options_.count)) {
      // Paced: rows on absolute due times, so the time spent producing does not add up over
      // the run; those due by now go in one batch. Unpaced: a batch that ends at the table's
      // end or the requested count.
      uint64_t rows = kBatchRows;
      std::optional<int64_t> due;
      if (byEventTime_) {
        events_[0] = EventTimeOf(row);
        due = byEventTime_->Next(events_[0]);
        // A row of another instance's share takes its place in the schedule without a wait.
        if (InShare(row)) SleepUntil(*due);
        rows = 1;
      } else if (!periodic_.Unpaced()) {
        SleepUntil(periodic_.Due(handed));
        rows = std::max<uint64_t>(periodic_.DueBy(NowNs()), handed + 1) - handed;
      }
      if (stopRequested != 0) break;
      rows = std::min({rows, static_cast<uint64_t>(kBatchRows), static_cast<uint64_t>(table_.NbRows - row)});
      if (options_.count != 0) rows = std::min(rows, options_.count - handed);
      if (!byEventTime_ && plan_.eventTime) {
        for (uint64_t i = 0; i < rows; ++i) events_[i] = EventTimeOf(row + static_cast<long>(i));
      }
      const int64_t now = NowNs();
      const bool readable = Encode(row, static_cast<size_t>(rows));
      if (batchSize_ > 0) {
        if (firstSend == 0) firstSend = now;
        lastSend = now;
      }
      if (!sink_.Hand(std::span(batch_.data(), batchSize_))) break;
      for (size_t k = 0; k < batchSize_; ++k) {
        if (byEventTime_) {
          stats_.Sent(now, now - *due);
        } else if (paced) {
          stats_.Sent(now, now - periodic_.Due(handed + batchRows_[k]));
        } else {
          stats_.Sent(now, std::nullopt);
        }
      }
      if (!readable) break;
      handed += rows;
      if (paced || handed - polledAt >= kPollEvery) {
        sink_.Poll(0);
        polledAt = handed;
      }
      row += static_cast<long>(rows);
      if (row == table_.NbRows) {
        if (!options_.loop) break;
        row = 0;
        NextPass();
      }
      if (progress && now >= nextReport) {
        PrintProgress(sink_.Counts(), stats_, (now - runStart) / 1e9);
        nextReport += 1000000000;
      }
    }
    const uint64_t handedOver = sink_.Counts().accepted;
    totals_.sendingSeconds = (lastSend - firstSend) / 1e9;
    if (handedOver > 1) totals_.meanIntervalMs = (lastSend - firstSend) / 1e6 / (handedOver - 1);
    // What is still undelivered after the bounded wait is counted as such.
    sink_.Finish(options_.flushTimeoutMs, [&] {
      if (progress) PrintProgress(sink_.Counts(), stats_, (NowNs() - runStart) / 1e9);
    });
    TakeCounts(sink_.Counts(), totals_);
    if (progress) std::fputc('\n', stderr);
    totals_.seconds = (NowNs() - runStart) / 1e9;
  }

  // Rows sent without an event time, or with one earlier than the latest of their pass.
  const PacingCounts& Pacing() const { return pacing_; }

 private:
  // The event time of `row`, counting a row without one (and reporting the first) and a row
  // whose time goes backwards within its pass.
  std::optional<int64_t> EventTimeOf(long row) {
    const std::optional<int64_t> event = plan_.eventTime->At(row);
    if (!event) {
      if (pacing_.unparsedTime++ == 0) {
        std::fprintf(stderr, "vorla stream: row %ld: no event time in column '%s'; sent unpaced (further such rows are counted)\n",
                     row, options_.timeColumn.c_str());
      }
    } else if (latestEvent_ && *event < *latestEvent_) {
      ++pacing_.outOfOrder;
    } else {
      latestEvent_ = event;
    }
    return event;
  }

  // The table starts again at row 0: event times count from the new pass's start.
  void NextPass() {
    latestEvent_.reset();
    if (byEventTime_) byEventTime_->NextLoop();
    if (options_.live) shiftNs_ += plan_.loopTiming.span;
  }

  // Encodes the rows of this instance's share among [row, row + rows) into the batch's messages,
  // keys and headers (batchSize_ of them; batchRows_ says which of the rows each is). False when
  // a cell of a row cannot be read: the batch then ends before it (noted in the totals).
  bool Encode(long row, size_t rows) {
    batchSize_ = 0;
    // When every row of the batch is sent as it is (no --live, every row this instance's, none
    // kept for reuse), the rows are encoded together, which costs less than one by one.
    const bool encoded = !options_.live && plan_.share.count == 1 && reuse_ == nullptr &&
                         encoder_.EncodeRows(row, std::span(messages_.data(), rows));
    for (size_t i = 0; i < rows; ++i) {
      const long r = row + static_cast<long>(i);
      if (!InShare(r)) continue;
      const size_t slot = batchSize_;
      Kafka::Message& message = batch_[slot];
      message = Kafka::Message{};
      if (!PayloadAndKey(r, slot, encoded, message)) {
        totals_.unreadableRow = r;
        return false;
      }
      if (options_.partition) message.partition = static_cast<int32_t>(*options_.partition);
      if (plan_.eventTime && events_[i]) message.timestampMs = FloorMs(*events_[i] + shiftNs_);
      message.headers = Headers(r, slot);
      batchRows_[slot] = i;
      ++batchSize_;
    }
    return true;
  }

  // Whether this instance sends row `r`.
  bool InShare(long r) {
    if (plan_.share.count == 1) return true;
    if (plan_.keyColumn < 0) return RowInShare(plan_.share, r);
    table_.ToString(plan_.keyColumn, r, shareKey_);
    return KeyInShare(plan_.share, shareKey_);
  }

  // Sets the payload and key of row `r`, the `slot`-th of the batch: the stored ones, or newly
  // encoded (and stored when there is room), unless the batch was `encoded` already into its
  // slots. False when a cell of the row cannot be read.
  bool PayloadAndKey(long r, size_t slot, bool encoded, Kafka::Message& message) {
    // Rows are stored by their place in the order of sending, which starts at --start.
    const size_t position = static_cast<size_t>((r - options_.start + table_.NbRows) % table_.NbRows);
    const StoredRow* stored = reuse_ != nullptr ? reuse_->Find(position) : nullptr;
    if (stored == nullptr) {
      if (!encoded && !EncodeRow(r, messages_[slot])) return false;
      std::string_view key;
      if (plan_.keyColumn >= 0) {
        table_.ToString(plan_.keyColumn, r, keys_[slot]);
        key = keys_[slot];
      }
      if (reuse_ != nullptr) stored = reuse_->Add(position, messages_[slot], key);
      if (stored == nullptr) {
        message.payload = messages_[slot];
        message.key = key;
        return true;
      }
    }
    message.payload = stored->payload;
    message.key = stored->key;
    message.lasting = true;
    return true;
  }

  // Encodes row `r`; with --live, its date-time cells and its event time moved by the shift.
  bool EncodeRow(long r, std::string& out) {
    if (!options_.live) return encoder_.Encode(r, out);
    RowFormat::CellShift shift{shiftNs_};
    if (plan_.eventTime->RewritesCells() && plan_.eventTime->ShiftedText(r, shiftNs_, shiftedTime_)) {
      shift.column = plan_.eventTime->Column();
      shift.text = shiftedTime_;
    }
    return encoder_.Encode(r, out, shift);
  }

  // The headers of row `r`, the `slot`-th of the batch: one per --header whose cell is not null.
  std::span<const Kafka::Header> Headers(long r, size_t slot) {
    const size_t first = slot * plan_.headers.size();
    size_t count = 0;
    for (const auto& [name, column] : plan_.headers) {
      if (table_.ValueIsNull(column, r)) continue;
      std::string& text = headerTexts_[first + count];
      table_.ToString(column, r, text);
      headers_[first + count] = {name, text};
      ++count;
    }
    return std::span(headers_.data() + first, count);
  }

  const StreamOptions& options_;
  const StreamPlan& plan_;
  MiniFrad& table_;
  RowFormat::Encoder encoder_;
  MessageSink& sink_;
  EncodedRows* reuse_;
  StreamTotals& totals_;
  StreamStats& stats_;
  int64_t start_;
  PeriodicSchedule periodic_;
  std::optional<EventTimeSchedule> byEventTime_;
  int64_t shiftNs_ = 0;  // --live: added to every event time of the current pass
  std::optional<int64_t> latestEvent_;
  std::string shiftedTime_;  // --live: the event time cell of the row being encoded, rewritten
  PacingCounts pacing_;
  // The batch being handed over: messages pointing into the encoded messages, keys and header
  // texts, which keep their capacity from batch to batch.
  std::array<Kafka::Message, kBatchRows> batch_{};
  size_t batchSize_ = 0;
  std::array<size_t, kBatchRows> batchRows_{};  // each message's row, counted from the batch's first
  std::string shareKey_;  // with --instance and --key: the key text of the row being placed
  std::array<std::string, kBatchRows> messages_;
  std::array<std::string, kBatchRows> keys_;
  std::array<std::optional<int64_t>, kBatchRows> events_;
  // kBatchRows slots of one header per --header each.
  std::vector<Kafka::Header> headers_ = std::vector<Kafka::Header>(kBatchRows * plan_.headers.size());
  std::vector<std::string> headerTexts_ = std::vector<std::string>(kBatchRows * plan_.headers.size());
};

void PrintSummary(const StreamTotals& t, const std::map<int, uint64_t>& failedBy, const StreamStats& stats,
                  const PacingCounts& pacing) {
  std::fprintf(stderr,
               "vorla stream: sent %llu, delivered %llu, failed %llu, undelivered %llu in %.3f s (%.0f msg/s",
               static_cast<unsigned long long>(t.sent), static_cast<unsigned long long>(t.delivered),
               static_cast<unsigned long long>(t.failed), static_cast<unsigned long long>(t.undelivered),
               t.seconds, t.seconds > 0 ? t.sent / t.seconds : 0.0);
  if (t.meanIntervalMs > 0) std::fprintf(stderr, ", mean interval %.4f ms", t.meanIntervalMs);
  std::fprintf(stderr, ")\n");
  if (!failedBy.empty()) {
    std::fprintf(stderr, "vorla stream: failed by error:");
    const char* separator = " ";
    for (const auto& [code, count] : failedBy) {
      std::fprintf(stderr, "%s%s %llu", separator, Kafka::Error(code).Name(), static_cast<unsigned long long>(count));
      separator = ", ";
    }
    std::fprintf(stderr, "\n");
  }
  // The measures on a line of their own, so that readers of the line above keep working.
  const auto print = [](const char* name, const LatencyHistogram& h) {
    if (h.Count() == 0) {
      std::fprintf(stderr, "%s none", name);
    } else {
      std::fprintf(stderr, "%s p50 %.3f ms, p99 %.3f ms, max %.3f ms", name, Ms(h.Percentile(0.5)),
                   Ms(h.Percentile(0.99)), Ms(h.Max()));
    }
  };
  std::fprintf(stderr, "vorla stream: ");
  print("lateness", stats.Lateness());
  std::fprintf(stderr, "; ");
  print("delivery latency", stats.DeliveryLatency());
  std::fprintf(stderr, "; out of order %llu, unparsed time %llu\n", static_cast<unsigned long long>(pacing.outOfOrder),
               static_cast<unsigned long long>(pacing.unparsedTime));
}

// Prints why the producer could not be made; returns the exit status: 2 when an option was
// refused, 1 when librdkafka refused the settings as a whole.
int ReportSetupFailure(const Kafka::SetupFailure& failure) {
  const char* subject = failure.subject.c_str();
  const char* reason = failure.reason.c_str();
  switch (failure.step) {
    case Kafka::SetupFailure::Step::kBrokers:
      std::fprintf(stderr, "vorla stream: --brokers: %s\n", reason);
      return 2;
    case Kafka::SetupFailure::Step::kProperty:
      std::fprintf(stderr, "vorla stream: -X %s: %s\n", subject, reason);
      return 2;
    case Kafka::SetupFailure::Step::kProducer:
      std::fprintf(stderr, "vorla stream: cannot create the producer: %s\n", reason);
      return 1;
    case Kafka::SetupFailure::Step::kTopic:
      std::fprintf(stderr, "vorla stream: --topic %s: %s\n", subject, reason);
      return 2;
  }
  return 1;
}

// Checks the options that do not need the table. False, with the reason printed, when one is
// wrong.
bool CheckOptions(const StreamOptions& options) {
  const auto refuse = [](const char* what) {
    std::fprintf(stderr, "vorla stream: %s\n", what);
    return false;
  };
  if (options.rate && !(std::isfinite(*options.rate) && *options.rate > 0)) {
    return refuse("--rate: expected a positive finite number of messages per second");
  }
  if (options.speed && !(std::isfinite(*options.speed) && *options.speed > 0)) {
    return refuse("--speed: expected a positive finite factor");
  }
  if (options.rate && !PeriodicSchedule::Rate(0, *options.rate)) return refuse("--rate: outside 0.000001 to 10^12");
  if (options.speed && !EventTimeSchedule::Create(0, {*options.speed, std::nullopt, 0})) {
    return refuse("--speed: outside 0.000001 to 10^12");
  }
  if (options.speed && options.timeColumn.empty()) return refuse("--speed needs --time-column");
  if (options.live && options.timeColumn.empty()) return refuse("--live needs --time-column");
  if (options.maxGapMs && !options.speed) return refuse("--max-gap needs --speed");
  if (options.maxGapMs && *options.maxGapMs > static_cast<uint64_t>(INT64_MAX / 1000000)) {
    return refuse("--max-gap: too long");
  }
  if (options.partition && (*options.partition < 0 || *options.partition > INT32_MAX)) {
    return refuse("--partition: expected a partition number from 0");
  }
  return true;
}

// Finds what the options name in the table. False, with the reason printed, when one is wrong.
bool MakePlan(const StreamOptions& options, const MiniFrad& table, StreamPlan& plan) {
  plan.format = options.format;
  if (!options.keyColumn.empty() && (plan.keyColumn = FindColumn(table, options.keyColumn)) < 0) {
    std::fprintf(stderr, "vorla stream: --key: no column named '%s'\n", options.keyColumn.c_str());
    return false;
  }
  for (const std::string& header : options.headers) {
    const size_t equals = header.find('=');
    if (equals == std::string::npos || equals == 0) {
      std::fprintf(stderr, "vorla stream: --header %s: expected NAME=COLUMN\n", header.c_str());
      return false;
    }
    const long column = FindColumn(table, header.substr(equals + 1));
    if (column < 0) {
      std::fprintf(stderr, "vorla stream: --header %s: no column named '%s'\n", header.c_str(),
                   header.substr(equals + 1).c_str());
      return false;
    }
    plan.headers.emplace_back(header.substr(0, equals), column);
  }
  if (options.timeColumn.empty()) return true;
  std::string error;
  if (!plan.eventTime.emplace().Open(table, options.timeColumn, options.timeUnit, error)) {
    std::fprintf(stderr, "vorla stream: --time-column: %s\n", error.c_str());
    return false;
  }
  if (options.speed || options.live) {
    std::vector<int64_t> times;
    for (long r = 0; r < table.NbRows; ++r) {
      if (const std::optional<int64_t> t = plan.eventTime->At(r)) times.push_back(*t);
    }
    plan.loopTiming = MeasureLoop(times);
    // The first row sent with an event time, looking on from --start (and round to row 0).
    for (long i = 0; i < table.NbRows && !plan.firstEventTime; ++i) {
      plan.firstEventTime = plan.eventTime->At((options.start + i) % table.NbRows);
    }
  }
  return true;
}

// This instance's share: --instance, else $VORLA_INSTANCE, else the whole table. None, with
// the reason printed, when the one given is malformed.
std::optional<InstanceShare> ShareOf(const StreamOptions& options) {
  InstanceShare share;
  const char* fromEnvironment = options.instance.empty() ? std::getenv("VORLA_INSTANCE") : nullptr;
  // Both sides as views: a plain conditional would make a temporary std::string of them.
  const std::string_view text =
      fromEnvironment != nullptr ? std::string_view(fromEnvironment) : std::string_view(options.instance);
  if (text.empty() || ParseInstance(text, share)) return share;
  std::fprintf(stderr, "vorla stream: %s: expected I/N with 0 <= I < N, got '%.*s'\n",
               fromEnvironment != nullptr ? "VORLA_INSTANCE" : "--instance", static_cast<int>(text.size()),
               text.data());
  return std::nullopt;
}

bool WriteStats(const std::string& path, const std::string& json) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(json.data(), 1, json.size(), file) == json.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int RunStream(const StreamOptions& options) {
  if (!CheckOptions(options)) return 2;
  TableFile file;
  if (const Status opened = OpenTableFile(options.path, file); !opened) return Report("stream", opened.Error());
  MiniFrad& table = file.table;
  if (table.NbRows == 0) {
    std::fprintf(stderr, "vorla stream: %s: the table has no rows\n", options.path.c_str());
    return 1;
  }
  if (options.start < 0 || options.start >= table.NbRows) {
    std::fprintf(stderr, "vorla stream: --start %lld is outside rows 0 to %lld\n",
                 static_cast<long long>(options.start), static_cast<long long>(table.NbRows - 1));
    return 2;
  }
  StreamPlan plan;
  const std::optional<InstanceShare> share = ShareOf(options);
  if (!share) return 2;
  plan.share = *share;
  int64_t startWallNs = 0;
  if (!options.startAt.empty()) {
    if (!ParseStartAt(options.startAt, startWallNs)) {
      std::fprintf(stderr, "vorla stream: --start-at: expected epoch milliseconds or an ISO 8601 date-time, got '%s'\n",
                   options.startAt.c_str());
      return 2;
    }
    const int64_t now = ClockNs(CLOCK_REALTIME);
    if (startWallNs > now + kStartAtReachNs || startWallNs < now - kStartAtReachNs) {
      std::fprintf(stderr, "vorla stream: --start-at: %s is more than 7 days from now\n", options.startAt.c_str());
      return 2;
    }
  }
  if (!MakePlan(options, table, plan)) return 2;

  StreamTotals totals;
  std::optional<StreamStats> stats;
  PacingCounts pacing;
  std::map<int, uint64_t> failedBy;
  {
    // Without --live a row's message is the same in every pass: when the run sends some row more
    // than once, each is encoded once and kept (up to kReuseBytes) for the run, outliving the
    // producer that takes it without a copy. A single pass keeps nothing: it would only copy.
    const bool sendsRowsAgain = options.loop && (options.count == 0 || options.count > static_cast<uint64_t>(table.NbRows));
    std::optional<EncodedRows> reuse;
    if (!options.live && sendsRowsAgain) reuse.emplace(kReuseBytes);
    std::unique_ptr<Kafka::Producer> producer;
    std::unique_ptr<MessageSink> sink;
    if (options.dryRun) {
      sink = std::make_unique<DryRunSink>(stdout);
    } else {
      Kafka::SetupFailure failure;
      producer = Kafka::Producer::Create({options.brokers, ProducerProperties(options), options.topic}, failure);
      if (producer == nullptr) return ReportSetupFailure(failure);
      sink = std::make_unique<ProducerSink>(*producer, stopRequested);
    }
    // The schedule starts once the producer is up, so that the time spent making it is not owed
    // by the first rows as lateness; or at --start-at, which instances started apart share.
    int64_t start = NowNs();
    if (options.startAt.empty()) {
      startWallNs = ClockNs(CLOCK_REALTIME);
    } else {
      start += startWallNs - ClockNs(CLOCK_REALTIME);
    }
    stats.emplace(std::max(start, NowNs()));
    if (producer != nullptr) {
      producer->ObserveDeliveries([&stats](const Kafka::DeliveryReport& report) {
        if (report.error.IsNone()) {
          stats->Delivered(report.reportedNs, report.reportedNs - report.handedOverNs);
        } else {
          stats->Failed(report.reportedNs);
        }
      });
    }
    stopRequested = 0;
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    Publisher publisher(options, plan, table, *sink, reuse ? &*reuse : nullptr, totals, *stats, start, startWallNs);
    publisher.Run();
    pacing = publisher.Pacing();
    failedBy = sink->Counts().failedBy;
    if (producer != nullptr) producer->ObserveDeliveries(nullptr);
  }  // the producer is closed here, before the summary
  PrintSummary(totals, failedBy, *stats, pacing);
  int status = totals.failed + totals.undelivered == 0 ? 0 : 1;
  if (!options.statsPath.empty() && !WriteStats(options.statsPath, StreamStatsJson(totals, *stats, pacing))) {
    std::fprintf(stderr, "vorla stream: --stats %s: cannot write the file\n", options.statsPath.c_str());
    status = 1;
  }
  if (totals.unreadableRow >= 0) {
    std::fprintf(stderr, "vorla stream: row %lld has a cell that cannot be read\n",
                 static_cast<long long>(totals.unreadableRow));
    return 1;
  }
  return status;
}

}  // namespace Vorla
