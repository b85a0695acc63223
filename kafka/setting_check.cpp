// Kafka::SettingCheck (see setting_check.h).
#include "kafka/setting_check.h"

#include <librdkafka/rdkafka.h>

#include "kafka/secret_settings.h"

namespace Kafka {

void SettingCheck::Release::operator()(rd_kafka_conf_t* conf) const {
  // The unique_ptr calls this only for a non-null pointer, when conf_ is destroyed.
  rd_kafka_conf_destroy(conf);
}

SettingCheck::SettingCheck() : conf_(rd_kafka_conf_new()) {}

SettingCheck::~SettingCheck() = default;

bool SettingCheck::Accepts(const std::string& name, const std::string& value, std::string& reason) {
  char error[512];
  // On refusal the library writes its reason into error. RedactedIn then hides the value in case
  // the reason quotes a secret.
  if (rd_kafka_conf_set(conf_.get(), name.c_str(), value.c_str(), error, sizeof error) == RD_KAFKA_CONF_OK) {
    return true;
  }
  reason = RedactedIn(error, name, value);
  return false;
}

}  // namespace Kafka
