#include "kafka/client_events.h"

#include <gtest/gtest.h>
#include <librdkafka/rdkafka.h>

#include <string>
#include <vector>

namespace Kafka {
namespace {

TEST(ClientEventsTest, LogLinesGoOutWithThePrefixRewrittenAndFolded) {
  std::vector<std::string> lines;
  {
    ClientEvents events("tool run: ", false, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(events.Routed());
    events.Release();  // as once the cluster has answered
    const char* refused =
        "[thrd:127.0.0.1:9093/bootstrap]: 127.0.0.1:9093/bootstrap: Connect to ipv4#127.0.0.1:9093 failed: "
        "Connection refused (after 0ms in state CONNECT%s)";
    events.Log(3, "FAIL", std::string(refused).replace(std::string(refused).find("%s"), 2, ""));
    events.Log(3, "FAIL", std::string(refused).replace(std::string(refused).find("%s"), 2,
                                                        ", 1 identical error(s) suppressed"));
    events.Log(3, "FAIL", std::string(refused).replace(std::string(refused).find("%s"), 2, ""));
    events.Log(4, "TERMINATE",
               "[thrd:app]: Producer terminating with 1 message (19 bytes) still in queue or transit: use flush() "
               "to wait for outstanding message delivery");
  }  // the end sums up the repeats
  // Held back from the start: a client that never reached its cluster says nothing unless its
  // caller lets the lines go.
  std::vector<std::string> held;
  {
    ClientEvents events("p: ", false, [&](std::string_view line) { held.emplace_back(line); });
    events.Log(3, "FAIL", "[thrd:main]: something");
    EXPECT_TRUE(held.empty());
    events.Silence();
  }
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "tool run: broker 127.0.0.1:9093: connect failed: Connection refused",
                       "tool run: broker 127.0.0.1:9093: connect failed: Connection refused (2 more)"}));
}

TEST(ClientEventsTest, KeepsTheFirstRefusalAndTheLatestTellingProblem) {
  ClientEvents events("x: ", true, [](std::string_view) { ADD_FAILURE() << "an error event is not a line"; });
  EXPECT_FALSE(events.Routed());
  EXPECT_FALSE(events.LatestProblem());
  events.Error(RD_KAFKA_RESP_ERR__TRANSPORT, "a:1/bootstrap: Connect to ipv4#1.2.3.4:1 failed: Connection refused");
  events.Error(RD_KAFKA_RESP_ERR__ALL_BROKERS_DOWN, "1/1 brokers are down");
  // "all brokers are down" says less than the connect failure before it.
  EXPECT_EQ(events.LatestProblem()->text.Line(), "broker a:1: connect failed: Connection refused");
  EXPECT_FALSE(events.Refusal());
  events.Error(RD_KAFKA_RESP_ERR__SSL, "ssl://a:1/bootstrap: SSL handshake failed: certificate verify failed");
  events.Error(RD_KAFKA_RESP_ERR__AUTHENTICATION, "a:1/1: SASL authentication error: bad password");
  ASSERT_TRUE(events.Refusal());
  EXPECT_EQ(events.Refusal()->kind, ProblemKind::kTls);
  EXPECT_EQ(events.Refusal()->text.broker, "a:1");
  EXPECT_EQ(events.LatestProblem()->kind, ProblemKind::kAuthentication);

  EXPECT_TRUE(events.Refused());

  // A handshake cut off is a refusal for a first contact, but not one that ends a run; a
  // definite one after it takes its place.
  ClientEvents cut("x: ", true);
  cut.Error(RD_KAFKA_RESP_ERR__TRANSPORT, "ssl://a:1/bootstrap: SSL handshake failed: Disconnected");
  ASSERT_TRUE(cut.Refusal());
  EXPECT_FALSE(cut.Refused());
  cut.Error(RD_KAFKA_RESP_ERR__SSL, "ssl://b:2/2: SSL handshake failed: certificate verify failed");
  EXPECT_TRUE(cut.Refused());
  EXPECT_EQ(cut.Refusal()->text.broker, "b:2");

  ClientEvents down("x: ", true);
  down.Error(RD_KAFKA_RESP_ERR__ALL_BROKERS_DOWN, "1/1 brokers are down");
  EXPECT_EQ(down.LatestProblem()->kind, ProblemKind::kAllBrokersDown);
}

}  // namespace
}  // namespace Kafka
