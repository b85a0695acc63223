/*
 * Checks the settings list ProducerProperties builds. Vorla's defaults come first (idempotence,
 * and a linger when unpaced), then the user's settings in order. Idempotence is left out when the
 * user sets it or sets acks to anything but all. Each result is compared as "name=value" text, in
 * order.
 */
#include "vorla/stream/producer_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Properties = std::vector<std::string>;

TEST(ProducerPropertiesTest, VorlasDefaultsComeFirstAndTheUsersAfter) {
  // The expected text is built from the constant, so the cases follow its value.
  const std::string linger = "linger.ms=" + std::to_string(Vorla::kUnpacedLingerMs);
  struct Case {
    const char* name;
    uint64_t intervalMs;
    bool rate;
    bool speed;
    Properties user;
    Properties expected;
  };
  const Case cases[] = {
      {"paced by interval", 100, false, false, {}, {"enable.idempotence=true"}},
      {"unpaced", 0, false, false, {}, {"enable.idempotence=true", linger}},
      {"a rate paces", 0, true, false, {}, {"enable.idempotence=true"}},
      {"event time paces", 0, false, true, {}, {"enable.idempotence=true"}},
      // A user's linger comes after vorla's: librdkafka keeps the later one.
      {"user linger", 0, false, false, {"linger.ms=5"}, {"enable.idempotence=true", linger, "linger.ms=5"}},
      {"idempotence chosen", 100, false, false, {"enable.idempotence=false"}, {"enable.idempotence=false"}},
      {"acks 1", 0, false, false, {"acks=1"}, {linger, "acks=1"}},
      {"acks 0 by the old name", 100, false, false, {"request.required.acks=0"}, {"request.required.acks=0"}},
      {"acks all", 100, false, false, {"acks=all"}, {"enable.idempotence=true", "acks=all"}},
      {"acks -1", 100, false, false, {"acks=-1"}, {"enable.idempotence=true", "acks=-1"}},
      // The last word on acks counts, as the library keeps the later setting.
      {"acks 1 then all", 100, false, false, {"acks=1", "acks=all"}, {"enable.idempotence=true", "acks=1", "acks=all"}},
      {"acks all then 0", 100, false, false, {"acks=all", "acks=0"}, {"acks=all", "acks=0"}},
  };
  for (const Case& c : cases) {
    Vorla::StreamOptions options;
    options.intervalMs = c.intervalMs;
    // Only whether a rate or a speed is present matters to ProducerProperties, so any positive
    // value will do.
    if (c.rate) options.rate = 1000;
    if (c.speed) options.speed = 10;
    std::vector<Vorla::Setting> user;
    for (const std::string& given : c.user) {
      const size_t equals = given.find('=');
      // Splits at the first '='. The origin is never compared.
      user.push_back({given.substr(0, equals), given.substr(equals + 1), "-X " + given});
    }
    std::vector<std::string> got;
    // Origins are dropped, so only names, values and their order are checked.
    for (const Vorla::Setting& s : Vorla::ProducerProperties(options, user)) got.push_back(s.name + "=" + s.value);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

}  // namespace
