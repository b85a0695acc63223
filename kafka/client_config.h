// What every librdkafka client of ours is configured with: the bootstrap servers and the settings
// as given, and its log lines and error events routed to a ClientEvents. For the clients in this
// folder only: it needs librdkafka's header.
#pragma once

#include <librdkafka/rdkafka.h>

#include <string>
#include <vector>

#include "kafka/client_events.h"
#include "kafka/producer.h"

namespace Kafka {

// Applies "bootstrap.servers" and then every setting, in order. False at the first one refused,
// with `failure` naming it, a secret's value redacted (secret_settings.h).
bool Configure(rd_kafka_conf_t* conf, const std::string& brokers, const std::vector<std::string>& properties,
               SetupFailure& failure);

// Routes the error events of clients made from `conf`, and their log lines unless `events` is
// verbose, to the ClientEvents that Find returns for the client (from its opaque).
template <ClientEvents* (*Find)(const rd_kafka_t*)>
void RouteEvents(rd_kafka_conf_t* conf, const ClientEvents& events) {
  if (events.Routed()) {
    rd_kafka_conf_set_log_cb(conf, [](const rd_kafka_t* client, int level, const char* facility, const char* text) {
      Find(client)->Log(level, facility, text);
    });
  }
  rd_kafka_conf_set_error_cb(conf, [](rd_kafka_t* client, int code, const char* reason, void*) {
    Find(client)->Error(code, reason);
  });
}

}  // namespace Kafka
