// Settings users copy from a Java client's properties, which the producer library does not take,
// and what to write instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Vorla {

// What to write instead of a Java client's setting; none for any other setting. The Java-only
// ones: sasl.jaas.config, ssl.truststore.*, a JKS keystore (ssl.keystore.location ending in
// ".jks", ssl.keystore.type=JKS; a PKCS#12 keystore is the library's own), ssl.keystore.type of
// any other value, key.serializer and value.serializer.
std::optional<std::string> JavaSettingAdvice(std::string_view name, std::string_view value);

}  // namespace Vorla
