/*
 * Checks which setting names count as secret and how ShownSetting hides a secret's value in both
 * of its forms. It also checks that RedactedIn replaces every occurrence of a secret's value in a
 * text, and leaves texts about other settings as they are.
 */
#include "kafka/secret_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SecretSettingsTest, SecretsAreNamedOrEndInPasswordOrSecret) {
  for (const char* secret :
       {"sasl.password", "ssl.key.password", "ssl.keystore.password", "ssl.key.pem", "sasl.oauthbearer.client.secret",
        "sasl.oauthbearer.config", "sasl.jaas.config", "my.password", "x.secret", ".password"}) {
    EXPECT_TRUE(Kafka::IsSecretSetting(secret)) << secret;
  }
  // These are near misses: the bare words, a secret suffix in the middle of a name, and a .pem
  // setting that is not on the named list.
  for (const char* plain : {"sasl.username", "ssl.key.location", "ssl.keystore.location", "password",
                            "secret", "sasl.password.x", "ssl.certificate.pem", "bootstrap.servers", ""}) {
    EXPECT_FALSE(Kafka::IsSecretSetting(plain)) << plain;
  }
}

TEST(SecretSettingsTest, ASecretsValueIsShownRedacted) {
  const struct {
    const char* given;
    const char* shown;
  } cases[] = {
      {"sasl.password=hunter2", "sasl.password=[redacted]"},
      {"sasl.password=a=b", "sasl.password=[redacted]"},
      {"sasl.password=", "sasl.password=[redacted]"},
      {"sasl.password", "sasl.password"},  // no value to hide
      {"sasl.username=alice", "sasl.username=alice"},
      {"=hunter2", "=hunter2"},
  };
  // Each case goes through the one-argument form, which splits the text at its first '='.
  for (const auto& c : cases) EXPECT_EQ(Kafka::ShownSetting(c.given), c.shown) << c.given;
  // The two-argument form redacts by the name alone, whatever the value looks like.
  EXPECT_EQ(Kafka::ShownSetting("ssl.key.pem", "-----BEGIN"), "ssl.key.pem=[redacted]");
}

TEST(SecretSettingsTest, EveryOccurrenceOfASecretsValueIsRedactedInAText) {
  EXPECT_EQ(Kafka::RedactedIn("bad \"pw\" and pw again", "sasl.password", "pw"),
            "bad \"[redacted]\" and [redacted] again");
  // A value that the redaction text itself contains does not loop.
  EXPECT_EQ(Kafka::RedactedIn("r r", "sasl.password", "r"), "[redacted] [redacted]");
  EXPECT_EQ(Kafka::RedactedIn("alice here", "sasl.username", "alice"), "alice here");
  // An empty value leaves the text as it is, even for a secret setting.
  EXPECT_EQ(Kafka::RedactedIn("nothing", "sasl.password", ""), "nothing");
}

}  // namespace
