// StreamGEN: the stream generator. Loads one stored table from a table file and publishes its
// rows to a Kafka topic through librdkafka, one row per message at a fixed pace, wrapping to
// the first row after the last, until SIGINT.
#pragma once

#include <librdkafka/rdkafka.h>

#include <csignal>
#include <string>

#include "bytestream/byte_stream.h"
#include "table/mini_frad.h"

// The publishing loop's flag, 1 until StreamGEN::stop (the SIGINT handler) clears it. It is the
// only datum shared with asynchronous code, hence a volatile sig_atomic_t.
extern volatile std::sig_atomic_t run;

// Fields are public: they are the generator's whole state, and tests set `Table` and read
// `Message` directly. The generator owns `Source` and `Table`; `Table` borrows its cells from
// the file that `Source` maps, so the two live and die together. One instance at a time may
// have the Kafka handles of a run; they are released by Quit, never by the destructor.
class StreamGEN {
 public:
  StreamGEN();
  ~StreamGEN() = default;
  StreamGEN(const StreamGEN&) = delete;
  StreamGEN& operator=(const StreamGEN&) = delete;

  // Loads the table at `path` (mapped read-only, cells not copied), creates the producer and the
  // topic handle, asks the broker to set "delete.retention.ms" on the topic (not awaited) and
  // installs `stop` for SIGINT. Prints one line per step; on failure prints why and returns
  // false, leaving the handles created so far for Quit to release. Waits for no broker answer.
  bool Init(const std::string& path, unsigned long updateRate);
  // Publishes one row per pass until `run` is cleared; each pass sleeps UpdateRate ms in full.
  void Run();
  // Serves pending delivery reports; while `run` is still set also waits for queued messages
  // to be delivered; then destroys the topic and the producer. Call once, after Init.
  void Quit();
  // Builds `Message` from row `CurrentRow` of `Table`, then moves `CurrentRow` on, wrapping to 0.
  void UpdateCurrent();

  // SIGINT handler: writes "Got STOP" with write(2) and clears `run` (async-signal-safe).
  static void stop(int signal);
  // Delivery report callback, run by librdkafka inside rd_kafka_poll on the polling thread.
  static void dr_msg_cb(rd_kafka_t* producer, const rd_kafka_message_t* message, void* opaque);

  std::string Brokers;
  std::string TopicName;
  std::string MessageKey;
  rd_kafka_t* Producer;
  rd_kafka_topic_t* Topic;
  rd_kafka_resp_err_t ConfigError;
  char ErrorText[512];
  std::string SourcePath;
  MiniFrad Table;
  ByteStream Source;
  long UpdateRate;
  long CurrentRow;
  std::string Message;
  std::string CellText;

 private:
  void SleepUpdateRate() const;
};
