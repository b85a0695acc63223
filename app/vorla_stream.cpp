// vorla stream (see vorla_stream.h).
#include "app/vorla_stream.h"

#include <librdkafka/rdkafka.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "app/row_message.h"
#include "app/vorla_table_file.h"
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

void OnDelivery(rd_kafka_t*, const rd_kafka_message_t* message, void* opaque) {
  auto* totals = static_cast<StreamTotals*>(opaque);
  if (message->err == RD_KAFKA_RESP_ERR_NO_ERROR) {
    ++totals->delivered;
  } else {
    ++totals->failed;
  }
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

// The publishing run over a loaded table with a ready producer and topic handle. Delivery
// reports update `totals` from inside rd_kafka_poll, on this thread.
class Publisher {
 public:
  Publisher(const StreamOptions& options, MiniFrad& table, long keyColumn, rd_kafka_t* producer,
            rd_kafka_topic_t* topic, StreamTotals& totals)
      : options_(options),
        table_(table),
        keyColumn_(keyColumn),
        producer_(producer),
        topic_(topic),
        totals_(totals) {}

  void Run() {
    const bool progress = isatty(STDERR_FILENO) == 1;
    const int64_t interval = static_cast<int64_t>(options_.intervalMs) * 1000000;
    const int64_t start = NowNs();
    int64_t nextReport = start + 1000000000;
    int64_t firstSend = 0;
    int64_t lastSend = 0;
    long row = static_cast<long>(options_.start);
    for (uint64_t i = 0; stopRequested == 0 && (options_.count == 0 || i < options_.count); ++i) {
      // Absolute deadlines: the time spent producing does not add up over the run.
      if (interval > 0) SleepUntil(start + static_cast<int64_t>(i) * interval);
      if (stopRequested != 0) break;
      lastSend = NowNs();
      if (i == 0) firstSend = lastSend;
      if (!Send(row)) break;
      if (interval > 0 || i % kPollEvery == 0) rd_kafka_poll(producer_, 0);
      if (++row == table_.NbRows) {
        if (!options_.loop) break;
        row = 0;
      }
      if (progress && lastSend >= nextReport) {
        PrintProgress(totals_, (lastSend - start) / 1e9);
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
  // Hands one row to the producer, waiting while its queue is full. False when the run stops.
  bool Send(long row) {
    RowMessage::Encode(table_, row, message_);
    if (keyColumn_ >= 0) table_.ToString(keyColumn_, row, key_);
    const void* key = keyColumn_ >= 0 ? key_.data() : nullptr;
    const size_t keySize = keyColumn_ >= 0 ? key_.size() : 0;
    for (;;) {
      const rd_kafka_resp_err_t err = rd_kafka_producev(
          producer_, RD_KAFKA_V_RKT(topic_), RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY),
          RD_KAFKA_V_KEY(key, keySize), RD_KAFKA_V_VALUE(message_.data(), message_.size()), RD_KAFKA_V_END);
      if (err == RD_KAFKA_RESP_ERR_NO_ERROR) {
        ++totals_.sent;
        return true;
      }
      if (err != RD_KAFKA_RESP_ERR__QUEUE_FULL) {
        ++totals_.failed;
        ++refused_;
        if (refused_ == 1) std::fprintf(stderr, "vorla stream: cannot produce: %s\n", rd_kafka_err2str(err));
        return true;
      }
      rd_kafka_poll(producer_, 10);
      if (stopRequested != 0) return false;
    }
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
  long keyColumn_;
  rd_kafka_t* producer_;
  rd_kafka_topic_t* topic_;
  StreamTotals& totals_;
  uint64_t refused_ = 0;
  std::string message_;
  std::string key_;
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

  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  if (!Configure(conf, options)) {
    rd_kafka_conf_destroy(conf);
    return 2;
  }
  StreamTotals totals;
  rd_kafka_conf_set_dr_msg_cb(conf, OnDelivery);
  rd_kafka_conf_set_opaque(conf, &totals);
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
  Publisher(options, table, keyColumn, producer, topic, totals).Run();
  // What is still queued after the bounded wait is dropped, so that closing does not wait on it.
  rd_kafka_purge(producer, RD_KAFKA_PURGE_F_QUEUE | RD_KAFKA_PURGE_F_INFLIGHT);
  rd_kafka_topic_destroy(topic);
  rd_kafka_destroy(producer);
  PrintSummary(totals);
  return totals.failed + totals.undelivered == 0 ? 0 : 1;
}

}  // namespace Vorla
