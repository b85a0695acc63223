// Java client settings (see java_settings.h).
#include "vorla/connect/java_settings.h"

#include <algorithm>
#include <cctype>

namespace Vorla {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The four-iterator std::equal also demands equal lengths; the cast to unsigned char keeps
  // std::tolower defined for bytes above 127.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  // The size test comes first so that substr always gets a valid position.
  return text.size() >= end.size() && EqualsIgnoringCase(text.substr(text.size() - end.size()), end);
}

std::string JavaOnly(std::string_view name, std::string_view instead) {
  return std::string(name) + " is a Java client setting; " + std::string(instead);
}

constexpr std::string_view kPemFiles =
    "write ssl.ca.location, ssl.certificate.location and ssl.key.location (PEM files) instead";

}  // namespace

std::optional<std::string> JavaSettingAdvice(std::string_view name, std::string_view value) {
  if (name == "sasl.jaas.config") return JavaOnly(name, "write sasl.username and sasl.password instead");
  // A prefix, so every ssl.truststore.* setting is refused, its password included.
  if (name.starts_with("ssl.truststore.")) {
    return JavaOnly(name, "write ssl.ca.location (the CA certificates as a PEM file) instead");
  }
  if (name == "key.serializer" || name == "value.serializer") {
    return JavaOnly(name, "not needed: vorla writes the message bytes itself");
  }
  // ".JKS" matches as well; these checks come before the general ssl.keystore.type one, so "jks"
  // gets the JKS message.
  const bool jksLocation = name == "ssl.keystore.location" && EndsWithIgnoringCase(value, ".jks");
  const bool jksType = name == "ssl.keystore.type" && EqualsIgnoringCase(value, "JKS");
  if (jksLocation || jksType) {
    return std::string(name) + " names a JKS keystore, which only Java clients read; " + std::string(kPemFiles);
  }
  // Any other type, such as PKCS12, is refused with a hint that location and password suffice.
  if (name == "ssl.keystore.type") {
    return JavaOnly(name, "a PKCS#12 keystore needs only ssl.keystore.location and ssl.keystore.password");
  }
  return std::nullopt;
}

}  // namespace Vorla
