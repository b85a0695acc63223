// vorla stream (see stream.h).
#include "vorla/stream.h"

#include <librdkafka/rdkafka.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "kafka/row_message.h"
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

// What the delivery reports have settled: the run's totals and the payload and key bytes of
// the settled messages. Updated from inside rd_kafka_poll, on the sending thread.
struct DeliveryLedger {
  StreamTotals& totals;
  uint64_t settledBytes = 0;
};

void OnDelivery(rd_kafka_t*, const rd_kafka_message_t* message, void* opaque) {
  auto* ledger = static_cast<DeliveryLedger*>(opaque);
  if (message->err == RD_KAFKA_RESP_ERR_NO_ERROR) {
    ++ledger->totals.delivered;
  } else {
    ++ledger->totals.failed;
  }
  ledger->settledBytes += message->len + message->key_len;
}

// The producer queue's limits, as configured (librdkafka refuses a message with QUEUE_FULL
// when it would pass either).
struct QueueLimits {
  uint64_t messages = 0;
  uint64_t bytes = 0;
};

uint64_t ConfiguredNumber(const rd_kafka_conf_t* conf, const char* name) {
  char value[64];
  size_t size = sizeof value;
  if (rd_kafka_conf_get(conf, name, value, &size) != RD_KAFKA_CONF_OK) return 0;
  return std::strtoull(value, nullptr, 10);
}

QueueLimits ConfiguredQueueLimits(const rd_kafka_conf_t* conf) {
  return {ConfiguredNumber(conf, "queue.buffering.max.messages"),
          ConfiguredNumber(conf, "queue.buffering.max.kbytes") * 1024};
}

// Applies "bootstrap.servers" and every -X setting; on failure prints why.
bool Configure(rd_kafka_conf_t* conf, const StreamOptions& options) {
  char error[512];
  if (rd_kafka_conf_set(conf, "bootstrap.servers", options.brokers.c_str(), error, sizeof error) !=
      RD_KAFKA_CONF_OK) {
    std::fprintf(stderr, "vorla stream: --brokers: %s\n", error);
    return false;
  }
  for (const std::string& property : options.properties) {
    const size_t equals = property.find('=');
    if (equals == std::string::npos || equals == 0) {
      std::fprintf(stderr, "vorla stream: -X %s: expected property=value\n", property.c_str());
      return false;
    }
    const std::string name = property.substr(0, equals);
    const std::string value = property.substr(equals + 1);
    if (rd_kafka_conf_set(conf, name.c_str(), value.c_str(), error, sizeof error) != RD_KAFKA_CONF_OK) {
      std::fprintf(stderr, "vorla stream: -X %s: %s\n", property.c_str(), error);
      return false;
    }
  }
  return true;
}

void PrintProgress(const StreamTotals& totals, double seconds) {
  std::fprintf(stderr, "\rsent %llu  delivered %llu  failed %llu  %.0f msg/s   ",
               static_cast<unsigned long long>(totals.sent),
               static_cast<unsigned long long>(totals.delivered),
               static_cast<unsigned long long>(totals.failed), seconds > 0 ? totals.sent / seconds : 0.0);
}

// Unpaced, delivery reports are served once per this many messages (and whenever the
// producer's queue is full) rather than after every message: they wait in the producer's
// queue meanwhile, and the sending loop spends its time on sending.
constexpr uint64_t kPollEvery = 1024;

// Unpaced, rows are handed over this many at a time with rd_kafka_produce_batch, which takes
// the topic's lock and reads the clock once per batch instead of once per message.
constexpr size_t kBatchRows = 64;

// The publishing run over a loaded table with a ready producer and topic handle.
class Publisher {
 public:
  Publisher(const StreamOptions& options, MiniFrad& table, long keyColumn, rd_kafka_t* producer,
            rd_kafka_topic_t* topic, QueueLimits limits, DeliveryLedger& ledger)
      : options_(options),
        table_(table),
        encoder_(table),
        keyColumn_(keyColumn),
        producer_(producer),
        topic_(topic),
        limits_(limits),
        ledger_(ledger),
        totals_(ledger.totals) {}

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
      Encode(row, rows);
      if (!Hand(rows)) break;
      handed += rows;
      if (interval > 0 || handed - polledAt >= kPollEvery) {
        rd_kafka_poll(producer_, 0);
        polledAt = handed;
      }
      row += static_cast<long>(rows);
      if (row == table_.NbRows) {
        if (!options_.loop) break;
        row = 0;
      }
      if (progress && now >= nextReport) {
        PrintProgress(totals_, (now - start) / 1e9);
        nextReport += 1000000000;
      }
    }
    const uint64_t handedOver = totals_.sent;
    if (handedOver > 1) totals_.meanIntervalMs = (lastSend - firstSend) / 1e6 / (handedOver - 1);
    WaitForDeliveries(progress, start);
    if (progress) std::fputc('\n', stderr);
    totals_.seconds = (NowNs() - start) / 1e9;
  }

 private:
  // Encodes rows [row, row + rows) into the batch's messages and keys.
  void Encode(long row, size_t rows) {
    for (size_t i = 0; i < rows; ++i) {
      encoder_.Encode(row + static_cast<long>(i), messages_[i]);
      rd_kafka_message_t& message = batch_[i];
      message = rd_kafka_message_t{};
      message.payload = messages_[i].data();
      message.len = messages_[i].size();
      if (keyColumn_ >= 0) {
        table_.ToString(keyColumn_, row + static_cast<long>(i), keys_[i]);
        message.key = keys_[i].data();
        message.key_len = keys_[i].size();
      }
    }
  }

  // Hands the first `rows` messages of the batch to the producer, in order. False when the run
  // stops first.
  bool Hand(size_t rows) {
    if (rows > 1 && QueueHasRoomFor(rows)) return ProduceBatch(rows);
    for (size_t i = 0; i < rows; ++i) {
      if (!ProduceOne(batch_[i])) return false;
    }
    return true;
  }

  // True when the producer's queue certainly takes all `rows` messages. A batch is produced
  // only then: a queue that fills part-way through a batch may refuse one message and take a
  // smaller one after it, which would put the rows out of order.
  bool QueueHasRoomFor(size_t rows) const {
    uint64_t bytes = 0;
    for (size_t i = 0; i < rows; ++i) bytes += batch_[i].len + batch_[i].key_len;
    const uint64_t settled = totals_.delivered + (totals_.failed - refused_);
    const uint64_t queued = totals_.sent - settled;
    const uint64_t queuedBytes = sentBytes_ - ledger_.settledBytes;
    return queued + rows <= limits_.messages && queuedBytes + bytes <= limits_.bytes;
  }

  // Hands the first `rows` messages over in one call. The room check makes a full queue here
  // unexpected; a message it refuses anyway is handed over again on its own rather than lost.
  bool ProduceBatch(size_t rows) {
    rd_kafka_produce_batch(topic_, RD_KAFKA_PARTITION_UA, RD_KAFKA_MSG_F_COPY, batch_.data(),
                           static_cast<int>(rows));
    for (size_t i = 0; i < rows; ++i) {
      if (batch_[i].err != RD_KAFKA_RESP_ERR__QUEUE_FULL) {
        Count(batch_[i], batch_[i].err);
      } else if (!ProduceOne(batch_[i])) {
        return false;
      }
    }
    return true;
  }

  // Hands one message to the producer, waiting while its queue is full. False when the run
  // stops first.
  bool ProduceOne(const rd_kafka_message_t& message) {
    for (;;) {
      const rd_kafka_resp_err_t err = rd_kafka_producev(
          producer_, RD_KAFKA_V_RKT(topic_), RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY),
          RD_KAFKA_V_KEY(message.key, message.key_len), RD_KAFKA_V_VALUE(message.payload, message.len),
          RD_KAFKA_V_END);
      if (err != RD_KAFKA_RESP_ERR__QUEUE_FULL) {
        Count(message, err);
        return true;
      }
      rd_kafka_poll(producer_, 10);
      if (stopRequested != 0) return false;
    }
  }

  // Counts one message the producer took (`err` none) or refused for good.
  void Count(const rd_kafka_message_t& message, rd_kafka_resp_err_t err) {
    if (err == RD_KAFKA_RESP_ERR_NO_ERROR) {
      ++totals_.sent;
      sentBytes_ += message.len + message.key_len;
      return;
    }
    ++totals_.failed;
    ++refused_;
    if (refused_ == 1) std::fprintf(stderr, "vorla stream: cannot produce: %s\n", rd_kafka_err2str(err));
  }

  // Serves delivery reports until nothing is outstanding or the flush timeout passes; what is
  // still undelivered then is counted as such.
  void WaitForDeliveries(bool progress, int64_t start) {
    const int64_t deadline = NowNs() + static_cast<int64_t>(options_.flushTimeoutMs) * 1000000;
    while (rd_kafka_outq_len(producer_) > 0 && NowNs() < deadline) {
      rd_kafka_poll(producer_, 100);
      if (progress) PrintProgress(totals_, (NowNs() - start) / 1e9);
    }
    rd_kafka_poll(producer_, 0);
    const uint64_t settled = totals_.delivered + (totals_.failed - refused_);
    totals_.undelivered = totals_.sent > settled ? totals_.sent - settled : 0;
  }

  const StreamOptions& options_;
  MiniFrad& table_;
  RowMessage::Encoder encoder_;
  long keyColumn_;
  rd_kafka_t* producer_;
  rd_kafka_topic_t* topic_;
  QueueLimits limits_;
  DeliveryLedger& ledger_;
  StreamTotals& totals_;
  uint64_t refused_ = 0;
  uint64_t sentBytes_ = 0;
  // The batch being handed over: rd_kafka_message_t entries pointing into the encoded
  // messages and keys, which keep their capacity from batch to batch.
  std::array<rd_kafka_message_t, kBatchRows> batch_{};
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
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  if (!Configure(conf, options)) {
    rd_kafka_conf_destroy(conf);
    return 2;
  }
  StreamTotals totals;
  DeliveryLedger ledger{totals};
  const QueueLimits limits = ConfiguredQueueLimits(conf);
  rd_kafka_conf_set_dr_msg_cb(conf, OnDelivery);
  rd_kafka_conf_set_opaque(conf, &ledger);
  char errorText[512];
  // On success the producer owns `conf`.
  rd_kafka_t* producer = rd_kafka_new(RD_KAFKA_PRODUCER, conf, errorText, sizeof errorText);
  if (producer == nullptr) {
    std::fprintf(stderr, "vorla stream: cannot create the producer: %s\n", errorText);
    rd_kafka_conf_destroy(conf);
    return 1;
  }
  // One topic handle for the run: producing by name would look the topic up for every message.
  rd_kafka_topic_t* topic = rd_kafka_topic_new(producer, options.topic.c_str(), nullptr);
  if (topic == nullptr) {
    std::fprintf(stderr, "vorla stream: --topic %s: %s\n", options.topic.c_str(),
                 rd_kafka_err2str(rd_kafka_last_error()));
    rd_kafka_destroy(producer);
    return 2;
  }
  stopRequested = 0;
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  Publisher(options, table, keyColumn, producer, topic, limits, ledger).Run();
  // What is still queued after the bounded wait is dropped, so that closing does not wait on it.
  rd_kafka_purge(producer, RD_KAFKA_PURGE_F_QUEUE | RD_KAFKA_PURGE_F_INFLIGHT);
  rd_kafka_topic_destroy(topic);
  rd_kafka_destroy(producer);
  PrintSummary(totals);
  return totals.failed + totals.undelivered == 0 ? 0 : 1;
}

}  // namespace Vorla
