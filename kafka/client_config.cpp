// Client configuration (see client_config.h).
#include "kafka/client_config.h"

#include "kafka/secret_settings.h"

namespace Kafka {

bool Configure(rd_kafka_conf_t* conf, const std::string& brokers, const std::vector<std::string>& properties,
               SetupFailure& failure) {
  char error[512];
  if (rd_kafka_conf_set(conf, "bootstrap.servers", brokers.c_str(), error, sizeof error) != RD_KAFKA_CONF_OK) {
    failure = {SetupFailure::Step::kBrokers, brokers, error};
    return false;
  }
  for (size_t i = 0; i < properties.size(); ++i) {
    const std::string& property = properties[i];
    // Splitting at the first "=" lets a value hold more of them: "sasl.jaas.config=a=b" gives the
    // name "sasl.jaas.config" and the value "a=b"; an empty name or no "=" fails here, with index
    // i.
    const size_t equals = property.find('=');
    if (equals == std::string::npos || equals == 0) {
      failure = {SetupFailure::Step::kProperty, ShownSetting(property), "expected property=value", i};
      return false;
    }
    const std::string name = property.substr(0, equals);
    const std::string value = property.substr(equals + 1);
    // librdkafka's refusal text may repeat the value, so it goes through RedactedIn before it
    // lands in `failure`; the settings applied before it stay set in `conf`.
    if (rd_kafka_conf_set(conf, name.c_str(), value.c_str(), error, sizeof error) != RD_KAFKA_CONF_OK) {
      failure = {SetupFailure::Step::kProperty, ShownSetting(property), RedactedIn(error, name, value), i};
      return false;
    }
  }
  return true;
}

}  // namespace Kafka
