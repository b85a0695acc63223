// mock_broker: a one-broker Kafka cluster on loopback for tests and the demo, built on
// librdkafka's mock cluster. It creates the generator's topic with one partition (so
// messages keep their order), prints its bootstrap address and runs until SIGTERM or SIGINT.
//
//   mock_broker [topic]
//
// Standard output: exactly one line, "<host>:<port>", once the broker accepts connections.
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>

#include <csignal>
#include <cstdio>

#include "kafka/defaults.h"

namespace {

// The signals that end the broker. They are blocked before librdkafka starts its threads,
// so every thread inherits the mask and only sigwait() below ever receives them.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The mock cluster needs a client instance for its own bookkeeping; this one never
// connects anywhere. Null on failure, with the reason printed.
rd_kafka_t* NewHostClient() {
  char error_text[512];
  rd_kafka_conf_t* conf = rd_kafka_conf_new();
  // Silence the warning about the missing bootstrap list: this client is not meant to connect.
  if (rd_kafka_conf_set(conf, "log_level", "3", error_text, sizeof error_text) != RD_KAFKA_CONF_OK) {
    std::fprintf(stderr, "mock_broker: %s\n", error_text);
    rd_kafka_conf_destroy(conf);
    return nullptr;
  }
  rd_kafka_t* client = rd_kafka_new(RD_KAFKA_PRODUCER, conf, error_text, sizeof error_text);
  if (client == nullptr) {
    std::fprintf(stderr, "mock_broker: cannot create the host client: %s\n", error_text);
    rd_kafka_conf_destroy(conf);
  }
  return client;
}

}  // namespace

int main(int argc, char** argv) {
  const char* topic = argc > 1 ? argv[1] : KafkaDefaults::kTopic;
  // A shell starts background jobs with SIGINT ignored, and an ignored signal never reaches
  // sigwait(): restore the default disposition first.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  const sigset_t stop_signals = StopSignals();
  if (pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr) != 0) {
    std::fprintf(stderr, "mock_broker: cannot block SIGINT and SIGTERM\n");
    return 1;
  }

  rd_kafka_t* client = NewHostClient();
  if (client == nullptr) return 1;
  rd_kafka_mock_cluster_t* cluster = rd_kafka_mock_cluster_new(client, 1);
  if (cluster == nullptr) {
    std::fprintf(stderr, "mock_broker: cannot start the mock cluster\n");
    rd_kafka_destroy(client);
    return 1;
  }
  int status = 0;
  const rd_kafka_resp_err_t err = rd_kafka_mock_topic_create(cluster, topic, 1, 1);
  if (err != RD_KAFKA_RESP_ERR_NO_ERROR) {
    std::fprintf(stderr, "mock_broker: cannot create topic %s: %s\n", topic, rd_kafka_err2str(err));
    status = 1;
  } else {
    std::printf("%s\n", rd_kafka_mock_cluster_bootstraps(cluster));
    std::fflush(stdout);
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
  }

  rd_kafka_mock_cluster_destroy(cluster);
  rd_kafka_destroy(client);
  return status;
}
