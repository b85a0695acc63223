// Parsing of mock_broker's fault commands (see fault_commands.h).
#include "tools/fault_commands.h"

#include <algorithm>
#include <vector>

#include "tools/whole_number.h"

namespace {

// Splits on spaces and tabs only; runs of them collapse and the ends are trimmed, so "  down\t2  "
// gives "down" and "2". Any other byte, NUL included, stays inside a word.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t start = line.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    pos = end;
  }
  return words;
}

// The positive (protocol) error code whose librdkafka description satisfies `match`.
template <typename Match>
std::optional<rd_kafka_resp_err_t> FindProtocolError(Match match) {
  // rd_kafka_get_err_descs points `descs` at librdkafka's table of error descriptions; entries
  // with a null name are skipped.
  const rd_kafka_err_desc* descs = nullptr;
  size_t count = 0;
  rd_kafka_get_err_descs(&descs, &count);
  for (size_t i = 0; i < count; ++i) {
    // code > 0 keeps only protocol errors, so client-side codes such as _MSG_TIMED_OUT are never
    // matched; the first match wins.
    if (descs[i].code > 0 && descs[i].name != nullptr && match(descs[i])) return descs[i].code;
  }
  return std::nullopt;
}

ParsedFaultCommand Fail(std::string error) { return {std::nullopt, std::move(error)}; }

// Checks the number of words of a verb: `words` includes the verb itself.
bool WordCountIn(const std::vector<std::string_view>& words, size_t min, size_t max) {
  return words.size() >= min && words.size() <= max;
}

// A broker id of the cluster (1..N).
std::optional<int32_t> BrokerId(std::string_view word, const ClusterOptions& cluster) {
  // Bounds 1 and cluster.brokers, so with three brokers "0" and "4" are refused.
  const std::optional<int64_t> id = ParseWholeNumber(word, 1, cluster.brokers);
  return id ? std::optional<int32_t>(static_cast<int32_t>(*id)) : std::nullopt;
}

std::string BrokerRange(const ClusterOptions& cluster) {
  return "a broker is 1 to " + std::to_string(cluster.brokers);
}

ParsedFaultCommand ParseBrokerUpDown(const std::vector<std::string_view>& words,
                                     const ClusterOptions& cluster) {
  // The usage message names words[0], so it reads "down" or "up" as typed.
  if (!WordCountIn(words, 2, 2)) return Fail("usage: " + std::string(words[0]) + " BROKER");
  const std::optional<int32_t> broker = BrokerId(words[1], cluster);
  if (!broker) return Fail(BrokerRange(cluster));
  if (words[0] == "down") return {BrokerDown{*broker}, {}};
  return {BrokerUp{*broker}, {}};
}

ParsedFaultCommand ParseLeader(const std::vector<std::string_view>& words,
                               const ClusterOptions& cluster) {
  if (!WordCountIn(words, 3, 4)) return Fail("usage: leader PARTITION BROKER [TOPIC]");
  // With four partitions the range is 0 to 3, so "leader 4 1" fails here.
  const std::optional<int64_t> partition = ParseWholeNumber(words[1], 0, cluster.partitions - 1);
  if (!partition) {
    return Fail("a partition is 0 to " + std::to_string(cluster.partitions - 1));
  }
  const std::optional<int32_t> broker = BrokerId(words[2], cluster);
  if (!broker) return Fail(BrokerRange(cluster));
  // ParseClusterOptions leaves at least one topic after a successful parse, so front() has an
  // entry to read.
  std::string topic = cluster.topics.front();
  if (words.size() == 4) {
    topic = words[3];
    // Only the served topics are searched, so a missing topic or a new name is refused.
    if (std::find(cluster.topics.begin(), cluster.topics.end(), topic) == cluster.topics.end()) {
      return Fail("no topic '" + topic + "' in this cluster");
    }
  }
  return {MoveLeader{std::move(topic), static_cast<int32_t>(*partition), *broker}, {}};
}

ParsedFaultCommand ParseError(const std::vector<std::string_view>& words) {
  // The word count is checked before words[1] is read, and only "produce" is accepted as the
  // request kind.
  if (!WordCountIn(words, 4, 4) || words[1] != "produce") {
    return Fail("usage: error produce CODE COUNT");
  }
  const std::optional<rd_kafka_resp_err_t> error = ParseKafkaError(words[2]);
  if (!error) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of operator+ here.
    std::string reason = "'";
    reason.append(words[2]).append("' is not a Kafka error code or name");
    return Fail(reason);
  }
  const std::optional<int64_t> count = ParseWholeNumber(words[3], 1, kMaxFailCount);
  if (!count) return Fail("a count is 1 to " + std::to_string(kMaxFailCount));
  return {FailProduce{*error, static_cast<int>(*count)}, {}};
}

ParsedFaultCommand ParseRtt(const std::vector<std::string_view>& words,
                            const ClusterOptions& cluster) {
  if (!WordCountIn(words, 3, 3)) return Fail("usage: rtt BROKER MILLISECONDS");
  const std::optional<int32_t> broker = BrokerId(words[1], cluster);
  if (!broker) return Fail(BrokerRange(cluster));
  const std::optional<int64_t> rtt = ParseWholeNumber(words[2], 0, kMaxRttMs);
  if (!rtt) return Fail("a delay is 0 to " + std::to_string(kMaxRttMs) + " ms");
  return {DelayBroker{*broker, static_cast<int>(*rtt)}, {}};
}

}  // namespace

std::optional<rd_kafka_resp_err_t> ParseKafkaError(std::string_view text) {
  // A word that parses as a number from 1 to INT16_MAX is looked up by code. Anything else, "-1"
  // and "99999" included, falls through to the name lookup, where it matches no name.
  if (const std::optional<int64_t> code = ParseWholeNumber(text, 1, INT16_MAX)) {
    return FindProtocolError([&](const rd_kafka_err_desc& desc) { return desc.code == *code; });
  }
  // The protocol's current name for code 6 is mapped by hand before the table search.
  if (text == "NOT_LEADER_OR_FOLLOWER") return RD_KAFKA_RESP_ERR_NOT_LEADER_FOR_PARTITION;
  // The name is compared exactly, so lower case or the RD_KAFKA_RESP_ERR_ prefix finds nothing.
  return FindProtocolError([&](const rd_kafka_err_desc& desc) { return text == desc.name; });
}

ParsedFaultCommand ParseFaultCommand(std::string_view line, const ClusterOptions& cluster) {
  const std::vector<std::string_view> words = SplitWords(line);
  // A blank line or one of only spaces and tabs yields no words.
  if (words.empty()) return Fail("empty command");
  const std::string_view verb = words[0];
  // Verbs are compared case-sensitively, so "DOWN" is unknown; "down" and "up" share one parser
  // that reads the verb again.
  if (verb == "down" || verb == "up") return ParseBrokerUpDown(words, cluster);
  if (verb == "leader") return ParseLeader(words, cluster);
  if (verb == "error") return ParseError(words);
  if (verb == "rtt") return ParseRtt(words, cluster);
  return Fail("unknown command (down, up, leader, error produce, rtt)");
}
