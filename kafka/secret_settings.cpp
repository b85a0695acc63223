// Secret settings (see secret_settings.h).
#include "kafka/secret_settings.h"

#include <array>

namespace Kafka {

bool IsSecretSetting(std::string_view name) {
  // Three of these (ssl.key.pem, sasl.oauthbearer.config, sasl.jaas.config) match neither suffix,
  // so only this list catches them.
  static constexpr std::array<std::string_view, 7> kNamed = {
      "sasl.password",          "ssl.key.password",        "ssl.keystore.password",   "ssl.key.pem",
      "sasl.oauthbearer.client.secret", "sasl.oauthbearer.config", "sasl.jaas.config"};
  for (std::string_view secret : kNamed) {
    if (name == secret) return true;
  }
  // The suffix includes the dot, so a bare "password" or "secret" is no secret, while ".password"
  // is.
  return name.ends_with(".password") || name.ends_with(".secret");
}

std::string ShownSetting(std::string_view name, std::string_view value) {
  std::string shown(name);
  shown += '=';
  shown += IsSecretSetting(name) ? kRedacted : value;
  return shown;
}

std::string ShownSetting(std::string_view given) {
  const size_t equals = given.find('=');
  // With no '=', the whole text is a name with no value to hide, and it is returned as given.
  if (equals == std::string_view::npos) return std::string(given);
  return ShownSetting(given.substr(0, equals), given.substr(equals + 1));
}

std::string RedactedIn(std::string text, std::string_view name, std::string_view value) {
  if (!IsSecretSetting(name) || value.empty()) return text;
  // Each search resumes just past the inserted kRedacted, so a value found inside "[redacted]"
  // itself, such as "r", is not matched again.
  for (size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + kRedacted.size())) {
    text.replace(at, value.size(), kRedacted);
  }
  return text;
}

}  // namespace Kafka
