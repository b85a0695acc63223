// The command line of mock_broker (see cluster_options.h).
#include "tools/cluster_options.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "kafka/defaults.h"
#include "tools/whole_number.h"

namespace {

// A numeric option's value in [1, max], or a reason in `error`.
std::optional<int> OptionNumber(std::string_view option, std::string_view value, int max,
                                std::string& error) {
  // The bounds 1 and max go to ParseWholeNumber, so a word that is no number and one out of range
  // give the same message.
  const std::optional<int64_t> number = ParseWholeNumber(value, 1, max);
  if (!number) {
    error = std::string(option) + ": '" + std::string(value) + "' is not a number from 1 to " +
            std::to_string(max);
    return std::nullopt;
  }
  // The value is at most max, itself an int, so the narrowing cast keeps it.
  return static_cast<int>(*number);
}

// A linear search; the duplicate check runs it over both topic lists.
bool Named(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Appends `name` to `to` (the topics or the missing ones) unless it is invalid or already named
// in either list.
bool AddTopic(const std::string& name, std::vector<std::string>& to, const ClusterOptions& options,
              std::string& error) {
  // The name rule is checked before repeats, so an invalid name that is also repeated reports the
  // name rule.
  if (!IsValidTopicName(name)) {
    error = "topic '" + name + "': a topic name is 1 to 249 characters of A-Z a-z 0-9 . _ -";
    return false;
  }
  // Both lists are searched whichever one `to` is, so a name cannot be both served and missing:
  // "--topic a --missing-topic a" fails here.
  if (Named(options.topics, name) || Named(options.missingTopics, name)) {
    error = "topic '" + name + "' is given twice";
    return false;
  }
  to.push_back(name);
  return true;
}

}  // namespace

bool IsValidTopicName(const std::string& name) {
  // "." and ".." are refused although each of their characters is allowed; "..." passes.
  if (name.empty() || name.size() > 249 || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
  });
}

ClusterOptionsResult ParseClusterOptions(const std::vector<std::string>& args) {
  ClusterOptionsResult result;
  ClusterOptions& options = result.options;
  std::string& error = result.error;
  // Set on the first positional topic so that a second one is rejected.
  bool have_positional = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Any argument not starting with two dashes is taken as the positional topic.
    if (arg.rfind("--", 0) != 0) {
      if (have_positional) {
        error = "unexpected argument '" + arg + "'";
        return result;
      }
      have_positional = true;
      if (!AddTopic(arg, options.topics, options, error)) return result;
      continue;
    }
    // --option VALUE or --option=VALUE.
    const size_t equals = arg.find('=');
    const std::string option = arg.substr(0, equals);
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
      value = args[++i];
    } else {
      error = option + ": missing value";
      return result;
    }
    std::optional<int> number;
    if (option == "--topic") {
      if (!AddTopic(value, options.topics, options, error)) return result;
    } else if (option == "--missing-topic") {
      if (!AddTopic(value, options.missingTopics, options, error)) return result;
    } else if (option == "--brokers") {
      if (!(number = OptionNumber(option, value, kMaxBrokers, error))) return result;
      options.brokers = *number;
    } else if (option == "--partitions") {
      if (!(number = OptionNumber(option, value, kMaxPartitions, error))) return result;
      options.partitions = *number;
    } else if (option == "--replication") {
      if (!(number = OptionNumber(option, value, kMaxBrokers, error))) return result;
      options.replication = *number;
    } else {
      error = "unknown option '" + option + "'";
      return result;
    }
  }
  // Checked once all options are read, so their order does not matter: "--replication 2 --brokers
  // 2" passes.
  if (options.replication > options.brokers) {
    error = "--replication " + std::to_string(options.replication) + " needs at least as many " +
            "brokers, --brokers is " + std::to_string(options.brokers);
    return result;
  }
  // Added only after every check passed and only when no topic was named; missing topics do not
  // count as topics here.
  if (options.topics.empty()) options.topics.emplace_back(KafkaDefaults::kTopic);
  return result;
}
