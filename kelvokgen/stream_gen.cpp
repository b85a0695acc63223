// StreamGEN: table loading, the Kafka producer set-up, the publishing loop and shutdown.
// Every event is one line on standard output; librdkafka's own log lines go to standard error.
#include "kelvokgen/stream_gen.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "kafka/defaults.h"
#include "rowformat/message_encoder.h"
#include "kelvokgen/command_line.h"

volatile std::sig_atomic_t run = 1;

StreamGEN::StreamGEN()
    : Brokers(KafkaDefaults::kBrokers),
      TopicName(KafkaDefaults::kTopic),
      Producer(nullptr),
      Topic(nullptr),
      ConfigError(RD_KAFKA_RESP_ERR_NO_ERROR),
      ErrorText{},
      Source(true),
      UpdateRate(5),
      CurrentRow(0) {}

bool StreamGEN::Init(const std::string& path, unsigned long updateRate) {
  if (!App::PathExists(path)) {
    std::printf("Invalid path: %s\n", path.c_str());
    return false;
  }
  SourcePath = path;
  if (!Source.Read(SourcePath)) {
    std::printf("Source is not a valid ByteStream\n");
    return false;
  }
  // By reference: the cells stay in the mapped file, nothing is copied.
  Table.Load(&Source, true);
  if (!Table.Loaded) {
    std::printf("Source is not a valid Vorla\n");
    return false;
  }
  std::printf("Loaded Source Vorla:\n  Path: %s\n  NbRecords: %i\n", SourcePath.c_str(),
              static_cast<int>(Table.NbRows));
  std::printf("Initializing KAFKA connection\n");

  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  if (rd_kafka_conf_set(conf, "bootstrap.servers", Brokers.c_str(), ErrorText, sizeof ErrorText) !=
      RD_KAFKA_CONF_OK) {
    std::printf("Failed to set config: %s, %s - Error: %s\n", "bootstrap.servers", Brokers.c_str(),
                ErrorText);
    rd_kafka_conf_destroy(conf);
    return false;
  }
  rd_kafka_conf_set_dr_msg_cb(conf, dr_msg_cb);
  // On success the producer owns `conf`; on failure it is still ours.
  Producer = rd_kafka_new(RD_KAFKA_PRODUCER, conf, ErrorText, sizeof ErrorText);
  if (Producer == nullptr) {
    std::printf("Failed to create new producer: %s\n", ErrorText);
    rd_kafka_conf_destroy(conf);
    return false;
  }
  std::printf("Created Kafka producer\n");
  Topic = rd_kafka_topic_new(Producer, TopicName.c_str(), rd_kafka_topic_conf_new());

  rd_kafka_ConfigResource_t* resource =
      rd_kafka_ConfigResource_new(RD_KAFKA_RESOURCE_TOPIC, TopicName.c_str());
  ConfigError = rd_kafka_ConfigResource_set_config(resource, "delete.retention.ms", "60000");
  if (ConfigError != RD_KAFKA_RESP_ERR_NO_ERROR) {
    std::printf("Failed to alter topic config: %s, %s - Error: %s\n", "delete.retention.ms", "60000",
                rd_kafka_err2str(ConfigError));
    rd_kafka_ConfigResource_destroy(resource);
    return false;
  }
  // The request is sent with its result directed to the main queue and never awaited.
  // AlterConfigs copies the resource and keeps its own reference to the queue, so both of
  // ours are released at once.
  rd_kafka_queue_t* mainQueue = rd_kafka_queue_get_main(Producer);
  rd_kafka_AlterConfigs(Producer, &resource, 1, nullptr, mainQueue);
  rd_kafka_queue_destroy(mainQueue);
  rd_kafka_ConfigResource_destroy(resource);

  std::signal(SIGINT, stop);
  UpdateRate = static_cast<long>(updateRate);
  return true;
}

void StreamGEN::Run() {
  std::printf("Running StreamGEN\n");
  while (run != 0) {
    UpdateCurrent();
    // RD_KAFKA_MSG_F_COPY: the library copies key and value, so Message may be rebuilt at once.
    const rd_kafka_resp_err_t err = rd_kafka_producev(
        Producer, RD_KAFKA_V_TOPIC(TopicName.c_str()), RD_KAFKA_V_MSGFLAGS(RD_KAFKA_MSG_F_COPY),
        RD_KAFKA_V_KEY(MessageKey.data(), MessageKey.size()),
        RD_KAFKA_V_VALUE(Message.data(), Message.size()), RD_KAFKA_V_OPAQUE(nullptr), RD_KAFKA_V_END);
    if (err != RD_KAFKA_RESP_ERR_NO_ERROR) {
      std::printf("[ERROR] Failed to produce to topic, error: %s\n", rd_kafka_err2str(err));
    }
    rd_kafka_poll(Producer, 0);
    SleepUpdateRate();
  }
  std::printf("Closing Kafka producer\n");
}

void StreamGEN::SleepUpdateRate() const {
  // An interval of 2^63 ms or more arrives here negative: no pause at all.
  if (UpdateRate <= 0) return;
  timespec remaining{static_cast<time_t>(UpdateRate / 1000),
                     static_cast<long>((UpdateRate % 1000) * 1000000)};
  // A signal (SIGINT among them) interrupts the sleep; the rest is slept so the pass keeps its
  // full length. Any other failure ends the sleep.
  while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
  }
}

void StreamGEN::Quit() {
  if (Producer != nullptr) {
    rd_kafka_poll(Producer, 0);
    // After an interrupt `run` is 0 and undelivered messages are not waited for.
    while (run != 0 && rd_kafka_outq_len(Producer) > 0) rd_kafka_poll(Producer, 100);
  }
  if (Topic != nullptr) {
    rd_kafka_topic_destroy(Topic);
    Topic = nullptr;
  }
  if (Producer != nullptr) {
    rd_kafka_destroy(Producer);
    Producer = nullptr;
  }
  std::printf("Exiting StreamGEN\n");
}

void StreamGEN::UpdateCurrent() {
  RowFormat::EncodeMessage(Table, CurrentRow, Message);
  // Compared as unsigned: a table of 0 rows keeps the cursor at 0.
  CurrentRow =
      static_cast<uint64_t>(CurrentRow + 1) < static_cast<uint64_t>(Table.NbRows) ? CurrentRow + 1 : 0;
}

void StreamGEN::stop(int) {
  // Only async-signal-safe calls here: write(2), not stdio. errno is kept for the interrupted code.
  static constexpr char kLine[] = "Got STOP\n";
  const int savedErrno = errno;
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, kLine, sizeof kLine - 1);
  errno = savedErrno;
  run = 0;
}

void StreamGEN::dr_msg_cb(rd_kafka_t*, const rd_kafka_message_t* message, void*) {
  if (message->err != RD_KAFKA_RESP_ERR_NO_ERROR) {
    std::printf("Message delivery failed: %s\n", rd_kafka_err2str(message->err));
  } else {
    std::printf("Message delivery success: %s\n", rd_kafka_err2str(RD_KAFKA_RESP_ERR_NO_ERROR));
  }
}
