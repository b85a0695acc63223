/*
 * Feeds known, unknown and ill-valued settings to one SettingCheck. It checks which ones the
 * library accepts, and that each refusal's reason contains an expected phrase.
 */
#include "kafka/setting_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SettingCheckTest, TheLibrarySaysWhichSettingsItTakes) {
  const struct {
    const char* name;
    const char* value;
    const char* reason;  // a part of the reason; null when the setting is taken
  } cases[] = {
      {"linger.ms", "5", nullptr},
      {"compression.type", "zstd", nullptr},
      {"sasl.password", "any text", nullptr},
      {"no.such.setting", "1", "No such configuration property"},
      {"linger.ms", "soon", "Invalid value"},
      {"compression.type", "brotli", "Invalid value"},
  };
  Kafka::SettingCheck check;
  for (const auto& c : cases) {
    std::string reason;
    // Acceptance is expected exactly when the case gives no reason fragment.
    EXPECT_EQ(check.Accepts(c.name, c.value, reason), c.reason == nullptr) << c.name << "=" << c.value;
    if (c.reason != nullptr) {
      // Only a fragment is matched, because the rest of the wording is the library's.
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
}

}  // namespace
