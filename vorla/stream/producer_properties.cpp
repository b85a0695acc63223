// vorla stream's producer settings (see producer_properties.h).
#include "vorla/stream/producer_properties.h"

#include <string>

namespace Vorla {

namespace {

// Whether the user's settings choose the delivery guarantee: enable.idempotence given, or acks
// left at anything but all by the last setting of it.
bool ChoosesIdempotence(const std::vector<Setting>& user) {
  bool chosen = false;
  bool acksAll = true;
  for (const Setting& setting : user) {
    if (setting.name == "enable.idempotence") chosen = true;
    if (setting.name == "acks" || setting.name == "request.required.acks") {
      acksAll = setting.value == "all" || setting.value == "-1";
    }
  }
  return chosen || !acksAll;
}

}  // namespace

// An unpaced run asks for throughput rather than for each message's latency: its producer waits
// up to kUnpacedLingerMs (the library's default is 5 ms) to fill a batch, so that its broker
// thread wakes and sends less often per message. A paced run keeps the library's default, so that
// a message sent when it is due leaves at once.
std::vector<Setting> ProducerProperties(const StreamOptions& options, const std::vector<Setting>& user) {
  std::vector<Setting> settings;
  if (!ChoosesIdempotence(user)) settings.push_back({"enable.idempotence", "true", "default"});
  const bool unpaced = options.intervalMs == 0 && !options.rate && !options.speed;
  if (unpaced) settings.push_back({"linger.ms", std::to_string(kUnpacedLingerMs), "default"});
  settings.insert(settings.end(), user.begin(), user.end());
  return settings;
}

}  // namespace Vorla
