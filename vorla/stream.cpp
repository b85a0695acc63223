// vorla stream (see stream.h).
#include "vorla/stream.h"

#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <span>

#include "kafka/producer.h"
#include "vorla/row_formats.h"
#include "vorla/table_file.h"
#include "table/mini_frad.h"

namespace Vorla {

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
  stopRequested = 1;
}

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Sleeps until the monotonic clock reads `deadline`; a signal ends the sleep early only when it
// asked the run to stop.
void SleepUntil(int64_t deadline) {
  const timespec at{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR && stopRequested == 0) {
  }
}

// The run's totals as the producer's counts stand: `failed` holds the messages it refused and
// those whose delivery failed.
void TakeCounts(const Kafka::ProducerCounts& counts, StreamTotals& totals) {
  totals.sent = counts.accepted;
  totals.delivered = counts.delivered;
  totals.failed = counts.refused + counts.failed;
  totals.undelivered = counts.Unsettled();
}

void PrintProgress(const Kafka::ProducerCounts& counts, double seconds) {
  StreamTotals totals;
  TakeCounts(counts, totals);
  std::fprintf(stderr, "\rsent %llu  delivered %llu  failed %llu  %.0f msg/s   ",
               static_cast<unsigned long long>(totals.sent),
               static_cast<unsigned long long>(totals.delivered),
               static_cast<unsigned long long>(totals.failed), seconds > 0 ? totals.sent / seconds : 0.0);
}

// Unpaced, delivery reports are served once per this many messages (and whenever the
// producer's queue is full) rather than after every message: they wait in the producer's
// queue meanwhile, and the sending loop spends its time on sending.
constexpr uint64_t kPollEvery = 1024;

// Unpaced, rows are handed over this many at a time in one batch.
constexpr size_t kBatchRows = 64;

// The publishing run over a loaded table with a ready producer.
class Publisher {
 public:
  Publisher(const StreamOptions& options, MiniFrad& table, RowFormat format, long keyColumn,
            Kafka::Producer& producer, StreamTotals& totals)
      : options_(options),
        table_(table),
        encoder_(table, format),
        keyColumn_(keyColumn),
        producer_(producer),
        totals_(totals) {}

  void Run() {
    const bool progress = isatty(STDERR_FILENO) == 1;
    const int64_t interval = static_cast<int64_t>(options_.intervalMs) * 1000000;
    const int64_t start = NowNs();
    int64_t nextReport = start + 1000000000;
    int64_t firstSend = 0;
    int64_t lastSend = 0;
    long row = static_cast<long>(options_.start);
    uint64_t handed = 0;  // rows taken from the table so far
    uint64_t polledAt = 0;
    while (stopRequested == 0 && (options_.count == 0 || handed < options_.count)) {
      // Paced: one row per absolute deadline, so the time spent producing does not add up over
      // the run. Unpaced: a batch that ends at the table's end or the requested count.
      size_t rows = 1;
      if (interval > 0) {
        SleepUntil(start + static_cast<int64_t>(handed) * interval);
        if (stopRequested != 0) break;
      } else {
        rows = static_cast<size_t>(std::min<uint64_t>(kBatchRows, static_cast<uint64_t>(table_.NbRows - row)));
        if (options_.count != 0) rows = static_cast<size_t>(std::min<uint64_t>(rows, options_.count - handed));
      }
      const int64_t now = NowNs();
      if (handed == 0) firstSend = now;
      lastSend = now;
      const size_t encoded = Encode(row, rows);
      if (!Hand(encoded) || encoded < rows) break;
      handed += rows;
      if (interval > 0 || handed - polledAt >= kPollEvery) {
        producer_.Poll(0);
        polledAt = handed;
      }
      row += static_cast<long>(rows);
      if (row == table_.NbRows) {
        if (!options_.loop) break;
        row = 0;
      }
      if (progress && now >= nextReport) {
        PrintProgress(producer_.Counts(), (now - start) / 1e9);
        nextReport += 1000000000;
      }
    }
    const uint64_t handedOver = producer_.Counts().accepted;
    if (handedOver > 1) totals_.meanIntervalMs = (lastSend - firstSend) / 1e6 / (handedOver - 1);
    // What is still undelivered after the bounded wait is counted as such.
    producer_.WaitForDeliveries(options_.flushTimeoutMs, [&] {
      if (progress) PrintProgress(producer_.Counts(), (NowNs() - start) / 1e9);
    });
    TakeCounts(producer_.Counts(), totals_);
    if (progress) std::fputc('\n', stderr);
    totals_.seconds = (NowNs() - start) / 1e9;
  }

 private:
  // Encodes rows [row, row + rows) into the batch's messages and keys. Returns how many rows
  // were encoded: all, or those before the first that cannot be (noted in the totals).
  size_t Encode(long row, size_t rows) {
    for (size_t i = 0; i < rows; ++i) {
      if (!encoder_.Encode(row + static_cast<long>(i), messages_[i])) {
        totals_.unreadableRow = row + static_cast<long>(i);
        return i;
      }
      Kafka::Message& message = batch_[i];
      message = Kafka::Message{};
      message.payload = messages_[i];
      if (keyColumn_ >= 0) {
        table_.ToString(keyColumn_, row + static_cast<long>(i), keys_[i]);
        message.key = keys_[i];
      }
    }
    return rows;
  }

  // Hands the first `rows` messages of the batch to the producer, in order. False when the run
  // stops first.
  bool Hand(size_t rows) {
    const std::span<Kafka::Message> batch(batch_.data(), rows);
    // A batch is produced only when the queue certainly takes all of it: a queue that fills
    // part-way through a batch may refuse one message and take a smaller one after it, which
    // would put the rows out of order.
    if (rows > 1 && producer_.HasRoomFor(batch)) return ProduceBatch(batch);
    for (const Kafka::Message& message : batch) {
      if (!ProduceOne(message)) return false;
    }
    return true;
  }

  // Hands the messages over in one call. The room check makes a full queue here unexpected; a
  // message it refuses anyway is handed over again on its own rather than lost.
  bool ProduceBatch(std::span<Kafka::Message> batch) {
    producer_.ProduceBatch(batch);
    for (const Kafka::Message& message : batch) {
      if (!message.error.IsQueueFull()) {
        ReportRefusal(message.error);
      } else if (!ProduceOne(message)) {
        return false;
      }
    }
    return true;
  }

  // Hands one message to the producer, waiting while its queue is full. False when the run
  // stops first.
  bool ProduceOne(const Kafka::Message& message) {
    for (;;) {
      const Kafka::Error error = producer_.Produce(message);
      if (!error.IsQueueFull()) {
        ReportRefusal(error);
        return true;
      }
      producer_.Poll(10);
      if (stopRequested != 0) return false;
    }
  }

  // Prints why the producer refused a message, the first time it does.
  void ReportRefusal(Kafka::Error error) {
    if (error.IsNone() || refusalReported_) return;
    refusalReported_ = true;
    std::fprintf(stderr, "vorla stream: cannot produce: %s\n", error.Text());
  }

  const StreamOptions& options_;
  MiniFrad& table_;
  RowEncoder encoder_;
  long keyColumn_;
  Kafka::Producer& producer_;
  StreamTotals& totals_;
  bool refusalReported_ = false;
  // The batch being handed over: messages pointing into the encoded messages and keys, which
  // keep their capacity from batch to batch.
  std::array<Kafka::Message, kBatchRows> batch_{};
  std::array<std::string, kBatchRows> messages_;
  std::array<std::string, kBatchRows> keys_;
};

long FindColumn(const MiniFrad& table, const std::string& name) {
  for (long c = 0; c < table.NbCols; ++c) {
    if (table.ColNames[c] == name) return c;
  }
  return -1;
}

void PrintSummary(const StreamTotals& t) {
  std::fprintf(stderr,
               "vorla stream: sent %llu, delivered %llu, failed %llu, undelivered %llu in %.3f s (%.0f msg/s",
               static_cast<unsigned long long>(t.sent), static_cast<unsigned long long>(t.delivered),
               static_cast<unsigned long long>(t.failed), static_cast<unsigned long long>(t.undelivered),
               t.seconds, t.seconds > 0 ? t.sent / t.seconds : 0.0);
  if (t.meanIntervalMs > 0) std::fprintf(stderr, ", mean interval %.4f ms", t.meanIntervalMs);
  std::fprintf(stderr, ")\n");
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

}  // namespace

int RunStream(const StreamOptions& options) {
  TableFile file;
  std::string error;
  if (!OpenTableFile(options.path, file, error)) {
    std::fprintf(stderr, "vorla stream: %s\n", error.c_str());
    return 1;
  }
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
  RowFormat format;
  if (!ParseRowFormat(options.format, format)) {
    std::fprintf(stderr, "vorla stream: --format: unknown format '%s' (messages, json or csv)\n",
                 options.format.c_str());
    return 2;
  }
  long keyColumn = -1;
  if (!options.keyColumn.empty() && (keyColumn = FindColumn(table, options.keyColumn)) < 0) {
    std::fprintf(stderr, "vorla stream: --key: no column named '%s'\n", options.keyColumn.c_str());
    return 2;
  }

  // The producer allocates each message and each request buffer on the heap and frees them as
  // deliveries are reported. Freed memory is kept in the process (no trimming, and large
  // buffers from the heap instead of mappings of their own), so that at high rates it is
  // reused rather than handed back to the kernel and faulted in again.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  StreamTotals totals;
  {
    Kafka::SetupFailure failure;
    const std::unique_ptr<Kafka::Producer> producer =
        Kafka::Producer::Create({options.brokers, options.properties, options.topic}, failure);
    if (producer == nullptr) return ReportSetupFailure(failure);
    stopRequested = 0;
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    Publisher(options, table, format, keyColumn, *producer, totals).Run();
    // What is still queued after the bounded wait is dropped, so that closing does not wait on it.
    producer->Purge();
  }  // the producer is closed here, before the summary
  PrintSummary(totals);
  if (totals.unreadableRow >= 0) {
    std::fprintf(stderr, "vorla stream: row %lld has a cell that cannot be read\n",
                 static_cast<long long>(totals.unreadableRow));
    return 1;
  }
  return totals.failed + totals.undelivered == 0 ? 0 : 1;
}

}  // namespace Vorla
