// Where the programs publish unless told otherwise: the broker list and the topic that
// kelvokgen always uses and that vorla stream and the mock broker take as their defaults.
#pragma once

namespace KafkaDefaults {

// A broker on the local machine at port 9092. The IPv4 loopback address rather than
// "localhost", so that the first connection attempt does not go to ::1 when only IPv4 listens.
inline constexpr const char* kBrokers = "127.0.0.1:9092";

inline constexpr const char* kTopic = "klv_kafka_stream.topic";

}  // namespace KafkaDefaults
