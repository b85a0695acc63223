#include "tools/fault_commands.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Three brokers, four partitions, two topics: enough to see every bound from both sides.
ClusterOptions Shape() {
  ClusterOptions options;
  options.brokers = 3;
  options.partitions = 4;
  options.replication = 2;
  options.topics = {"first", "second"};
  return options;
}

struct GoodCase {
  std::string line;
  FaultCommand command;
};

TEST(FaultCommandsTest, ParsesEveryCommand) {
  const GoodCase cases[] = {
      {"down 1", BrokerDown{1}},
      {"up 3", BrokerUp{3}},
      {"  down\t2  ", BrokerDown{2}},
      {"leader 0 2", MoveLeader{"first", 0, 2}},
      {"leader 3 3 second", MoveLeader{"second", 3, 3}},
      {"error produce REQUEST_TIMED_OUT 3", FailProduce{RD_KAFKA_RESP_ERR_REQUEST_TIMED_OUT, 3}},
      {"error produce NOT_ENOUGH_REPLICAS 1", FailProduce{RD_KAFKA_RESP_ERR_NOT_ENOUGH_REPLICAS, 1}},
      {"error produce NOT_ENOUGH_REPLICAS_AFTER_APPEND 2",
       FailProduce{RD_KAFKA_RESP_ERR_NOT_ENOUGH_REPLICAS_AFTER_APPEND, 2}},
      {"error produce NOT_LEADER_FOR_PARTITION 1",
       FailProduce{RD_KAFKA_RESP_ERR_NOT_LEADER_FOR_PARTITION, 1}},
      {"error produce NOT_LEADER_OR_FOLLOWER 1",
       FailProduce{RD_KAFKA_RESP_ERR_NOT_LEADER_FOR_PARTITION, 1}},
      {"error produce 7 100000", FailProduce{RD_KAFKA_RESP_ERR_REQUEST_TIMED_OUT, 100000}},
      {"rtt 2 0", DelayBroker{2, 0}},
      {"rtt 1 3600000", DelayBroker{1, 3600000}},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.line);
    const ParsedFaultCommand parsed = ParseFaultCommand(c.line, Shape());
    EXPECT_EQ(parsed.error, "");
    ASSERT_TRUE(parsed.command.has_value());
    EXPECT_TRUE(*parsed.command == c.command);
  }
}

TEST(FaultCommandsTest, RejectsBadLinesWithAReason) {
  const std::string cases[] = {
      "",
      " \t ",
      "reboot 1",                          // unknown verb
      "DOWN 1",                            // verbs are lower case
      "down",                              // missing broker
      "down 1 2",                          // extra word
      "down 0",                            // ids start at 1
      "down 4",                            // past the last broker
      "down -1",
      "down +1",
      "down 1x",
      "down 0x1",
      "down 99999999999999999999999999",
      "up two",
      "leader 0",
      "leader 4 1",                        // past the last partition
      "leader -1 1",
      "leader 0 4",
      "leader 0 1 third",                  // unknown topic: the mock would create it
      "leader 0 1 first extra",
      "error",
      "error produce",
      "error produce 7",
      "error produce 7 3 4",
      "error fetch 7 3",                   // only produce requests
      "error produce REQUEST_TIMED_OUT 0",
      "error produce REQUEST_TIMED_OUT 100001",
      "error produce REQUEST_TIMED_OUT -1",
      "error produce request_timed_out 1", // names as librdkafka spells them
      "error produce RD_KAFKA_RESP_ERR_REQUEST_TIMED_OUT 1",
      "error produce NO_SUCH_ERROR 1",
      "error produce 0 1",                 // no error is not a fault
      "error produce -1 1",
      "error produce 99999 1",             // a code librdkafka does not know
      "error produce _MSG_TIMED_OUT 1",    // client-side, never sent by a broker
      "rtt 1",
      "rtt 1 -5",
      "rtt 1 3600001",
      "rtt 4 10",
      "rtt 1 10 20",
      std::string("down \0 1", 8),
  };
  for (const std::string& line : cases) {
    SCOPED_TRACE(line);
    const ParsedFaultCommand parsed = ParseFaultCommand(line, Shape());
    EXPECT_FALSE(parsed.command.has_value());
    EXPECT_NE(parsed.error, "");
  }
}

}  // namespace
