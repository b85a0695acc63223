/*
 * Checks that MetadataText and MetadataJson render a fixed cluster exactly, byte for byte, against
 * the expected strings. One sample covers several brokers, a partition without a leader, errors on
 * a partition and on a topic, and a name that must be escaped. Smaller cases cover singular
 * counts, a bootstrap answerer, and a default-constructed metadata with nothing in it.
 */
#include "vorla/metadata.h"

#include <gtest/gtest.h>

#include <string>

namespace Vorla {
namespace {

// Two brokers, a topic of two partitions (one without a leader, with an error) and a topic the
// cluster does not have; a name that needs escaping in JSON.
Kafka::ClusterMetadata Sample() {
  // Broker 2 both answers and is listed, so Answerer finds it by id and prints its address, not
  // the raw answeredName.
  Kafka::ClusterMetadata m;
  m.answeredBy = 2;
  m.answeredName = "127.0.0.1:40001/2";
  m.controller = 1;
  m.brokers = {{1, "127.0.0.1", 40000}, {2, "127.0.0.1", 40001}};
  // The quote in "t\"q" exercises escaping in both forms, and partition 1's leader of -1 must come
  // out as "none" in text and null in JSON.
  m.topics = {{"t\"q", Kafka::Error(), {{0, 1, {1, 2}, {1, 2}, Kafka::Error()}, {1, -1, {2, 1}, {1}, Kafka::Error(5)}}},
              {"gone", Kafka::Error(3), {}}};
  return m;
}

TEST(MetadataTest, TextNamesTheAnswererTheBrokersAndEachPartition) {
  EXPECT_EQ(MetadataText(Sample()),
            "metadata from broker 2 at 127.0.0.1:40001, controller 1\n"
            "2 brokers:\n"
            "  broker 1 at 127.0.0.1:40000\n"
            "  broker 2 at 127.0.0.1:40001\n"
            "2 topics:\n"
            "  topic \"t\\\"q\" with 2 partitions:\n"
            "    partition 0, leader 1, replicas: 1,2, isrs: 1,2\n"
            "    partition 1, leader none, replicas: 2,1, isrs: 1: Broker: Leader not available\n"
            "  topic \"gone\" with 0 partitions: Broker: Unknown topic or partition\n");
  // The controller is left at its default, which the expected "controller unknown" shows to be
  // negative.
  Kafka::ClusterMetadata lone;
  // Answered by a bootstrap connection, whose id is no broker's.
  lone.answeredBy = -1;
  // Since -1 matches no listed broker, the name is cut down to "h:1" by dropping the scheme and
  // the last '/' part.
  lone.answeredName = "ssl://h:1/bootstrap";
  lone.brokers = {{3, "h", 2}};
  lone.topics = {{"one", Kafka::Error(), {{0, 3, {3}, {3}, Kafka::Error()}}}};
  // Each count here is 1, so every noun stays singular.
  EXPECT_EQ(MetadataText(lone),
            "metadata from bootstrap broker h:1, controller unknown\n"
            "1 broker:\n"
            "  broker 3 at h:2\n"
            "1 topic:\n"
            "  topic \"one\" with 1 partition:\n"
            "    partition 0, leader 3, replicas: 3, isrs: 3\n");
}

TEST(MetadataTest, JsonIsOneDocumentWithNullsForWhatIsUnknown) {
  EXPECT_EQ(MetadataJson(Sample()),
            "{\"answered_by\":{\"id\":2,\"name\":\"127.0.0.1:40001/2\"},\"controller\":1,"
            "\"brokers\":[{\"id\":1,\"host\":\"127.0.0.1\",\"port\":40000},{\"id\":2,\"host\":\"127.0.0.1\",\"port\":40001}],"
            "\"topics\":[{\"name\":\"t\\\"q\",\"error\":null,\"partitions\":["
            "{\"id\":0,\"leader\":1,\"replicas\":[1,2],\"isrs\":[1,2],\"error\":null},"
            "{\"id\":1,\"leader\":null,\"replicas\":[2,1],\"isrs\":[1],\"error\":\"LEADER_NOT_AVAILABLE\"}]},"
            "{\"name\":\"gone\",\"error\":\"UNKNOWN_TOPIC_OR_PART\",\"partitions\":[]}]}\n");
  // A default ClusterMetadata gives null ids, an empty quoted name and empty arrays, and still one
  // complete line.
  Kafka::ClusterMetadata empty;
  EXPECT_EQ(MetadataJson(empty),
            "{\"answered_by\":{\"id\":null,\"name\":\"\"},\"controller\":null,\"brokers\":[],\"topics\":[]}\n");
}

}  // namespace
}  // namespace Vorla
