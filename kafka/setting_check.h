// Whether the producer library takes a setting, asked of a scratch configuration before any
// producer exists, so that a program can refuse a wrong setting where it was written.
#pragma once

#include <memory>
#include <string>

struct rd_kafka_conf_s;

namespace Kafka {

class SettingCheck {
 public:
  SettingCheck();
  ~SettingCheck();
  SettingCheck(const SettingCheck&) = delete;
  SettingCheck& operator=(const SettingCheck&) = delete;

  // True when the library knows `name` and takes `value` for it; else false with the library's
  // reason, a secret's value replaced by kRedacted (secret_settings.h). Settings accumulate in
  // one scratch configuration, as they would in a producer's.
  bool Accepts(const std::string& name, const std::string& value, std::string& reason);

 private:
  struct Release {
    void operator()(rd_kafka_conf_s* conf) const;
  };
  std::unique_ptr<rd_kafka_conf_s, Release> conf_;
};

}  // namespace Kafka
