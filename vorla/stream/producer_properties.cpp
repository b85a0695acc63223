// vorla stream's producer settings (see producer_properties.h).
#include "vorla/stream/producer_properties.h"

#include <string_view>

namespace Vorla {

// An unpaced run asks for throughput rather than for each message's latency: its producer waits
// up to kUnpacedLingerMs (the library's default is 5 ms) to fill a batch, so that its broker
// thread wakes and sends less often per message. A paced run keeps the library's default, so that
// a message sent when it is due leaves at once.
std::vector<std::string> ProducerProperties(const StreamOptions& options) {
  bool userChose = false;
  for (const std::string& property : options.properties) {
    const std::string_view text = property;
    const size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? "" : text.substr(equals + 1);
    if (name == "enable.idempotence" ||
        ((name == "acks" || name == "request.required.acks") && value != "all" && value != "-1")) {
      userChose = true;
    }
  }
  std::vector<std::string> properties;
  if (!userChose) properties.emplace_back("enable.idempotence=true");
  const bool unpaced = options.intervalMs == 0 && !options.rate && !options.speed;
  if (unpaced) properties.push_back("linger.ms=" + std::to_string(kUnpacedLingerMs));
  properties.insert(properties.end(), options.properties.begin(), options.properties.end());
  return properties;
}

}  // namespace Vorla
