// Which producer-library settings hold secrets, and how a setting is shown so that a secret's value
// never reaches anything a program writes: errors, summaries, statistics, dumps.
#pragma once

#include <string>
#include <string_view>

namespace Kafka {

// What stands in for a secret's value wherever a setting is shown.
inline constexpr std::string_view kRedacted = "[redacted]";

// True for a setting whose value is a secret: sasl.password, ssl.key.password,
// ssl.keystore.password, ssl.key.pem, sasl.oauthbearer.client.secret, sasl.oauthbearer.config,
// sasl.jaas.config (a Java client's login line, which holds a password), and any name ending in
// ".password" or ".secret".
bool IsSecretSetting(std::string_view name);

// "name=value", with kRedacted for the value of a secret.
std::string ShownSetting(std::string_view name, std::string_view value);

// A setting as given, "name=value" or a malformed text, shown as ShownSetting shows it: the text
// after the first '=' stands for the value.
std::string ShownSetting(std::string_view given);

// `text` with every occurrence of a secret setting's value replaced by kRedacted; `text` itself
// for a setting that is no secret or an empty value. For a library's reason that may quote the
// value it refused.
std::string RedactedIn(std::string text, std::string_view name, std::string_view value);

}  // namespace Kafka
