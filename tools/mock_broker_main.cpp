// mock_broker: a Kafka cluster on loopback for tests and the demo, built on librdkafka's mock
// cluster. It creates the generator's topic (or the topics given), prints its bootstrap address
// and runs until SIGTERM or SIGINT. By default one broker and one partition, so that messages
// keep their order.
//
//   mock_broker [--brokers N] [--partitions P] [--replication R] [--topic NAME]...
//               [--missing-topic NAME]... [topic]
//
// N brokers (ids 1..N); every topic gets P partitions of R replicas (R <= N). The mock creates
// a topic a client asks for that it does not have, with 4 partitions, except each missing topic,
// which it answers as unknown (UNKNOWN_TOPIC_OR_PART). Bad options: a
// message on stderr, exit status 2. librdkafka 2.0.2's mock takes R but lists min(3, N)
// replicas for every partition whatever R is.
//
// Standard output: first exactly one line, "<host>:<port>", once the broker accepts
// connections. Then one answer line for each fault command read on standard input (see
// fault_console.h and fault_commands.h), one command per line:
//   down B | up B                 broker B stops / starts answering
//   leader P B [TOPIC]            partition P of TOPIC (default: the first topic) is led by B
//   error produce CODE COUNT      the next COUNT produce requests fail with Kafka error CODE
//   rtt B MS                      broker B answers MS milliseconds late
// End of input stops the reading, not the broker. A broker that is down stays in the metadata
// and keeps leading its partitions: clients do not fail over, their messages to it wait.
#include <librdkafka/rdkafka.h>
#include <librdkafka/rdkafka_mock.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/cluster_options.h"
#include "tools/fault_console.h"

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

struct ClientDeleter {
  void operator()(rd_kafka_t* client) const { rd_kafka_destroy(client); }
};
struct ClusterDeleter {
  void operator()(rd_kafka_mock_cluster_t* cluster) const { rd_kafka_mock_cluster_destroy(cluster); }
};
using ClientHandle = std::unique_ptr<rd_kafka_t, ClientDeleter>;
using ClusterHandle = std::unique_ptr<rd_kafka_mock_cluster_t, ClusterDeleter>;

// The mock cluster needs a client instance for its own bookkeeping; this one never
// connects anywhere. Null on failure, with the reason printed.
ClientHandle NewHostClient() {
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
  return ClientHandle(client);
}

// Creates every topic of `options` and marks the missing ones; false, with the reason printed, when the mock refuses one.
bool CreateTopics(rd_kafka_mock_cluster_t* cluster, const ClusterOptions& options) {
  for (const std::string& topic : options.topics) {
    const rd_kafka_resp_err_t err =
        rd_kafka_mock_topic_create(cluster, topic.c_str(), options.partitions, options.replication);
    if (err != RD_KAFKA_RESP_ERR_NO_ERROR) {
      std::fprintf(stderr, "mock_broker: cannot create topic %s: %s\n", topic.c_str(),
                   rd_kafka_err2str(err));
      return false;
    }
  }
  for (const std::string& topic : options.missingTopics) {
    rd_kafka_mock_topic_set_error(cluster, topic.c_str(), RD_KAFKA_RESP_ERR_UNKNOWN_TOPIC_OR_PART);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const ClusterOptionsResult parsed = ParseClusterOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "mock_broker: %s\n", parsed.error.c_str());
    std::fprintf(stderr,
                 "usage: mock_broker [--brokers N] [--partitions P] [--replication R] "
                 "[--topic NAME]... [--missing-topic NAME]... [topic]\n");
    return 2;
  }
  const ClusterOptions& options = parsed.options;

  // A shell starts background jobs with SIGINT ignored, and an ignored signal never reaches
  // sigwait(): restore the default disposition first.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // Answers to a reader that has gone away are lost, not fatal; and a broker started in the
  // background of a terminal gets EIO on reading it (no commands) instead of being stopped.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTTIN, SIG_IGN);
  const sigset_t stop_signals = StopSignals();
  if (pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr) != 0) {
    std::fprintf(stderr, "mock_broker: cannot block SIGINT and SIGTERM\n");
    return 1;
  }

  const ClientHandle client = NewHostClient();
  if (client == nullptr) return 1;
  const ClusterHandle cluster(rd_kafka_mock_cluster_new(client.get(), options.brokers));
  if (cluster == nullptr) {
    std::fprintf(stderr, "mock_broker: cannot start the mock cluster\n");
    return 1;
  }
  if (!CreateTopics(cluster.get(), options)) return 1;
  std::printf("%s\n", rd_kafka_mock_cluster_bootstraps(cluster.get()));
  std::fflush(stdout);

  // The console is stopped (its thread joined) before the cluster is destroyed.
  FaultConsole console(cluster.get(), options, stdout);
  if (!console.Start(STDIN_FILENO)) {
    std::perror("mock_broker: cannot start the fault console");
    return 1;
  }
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  console.Stop();
  return 0;
}
