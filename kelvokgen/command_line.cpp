// Command-line handling of the program entry: the update interval from the
// first argument, the table file path from the second or the default.
#include "kelvokgen/command_line.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "text/text_predicates.h"

namespace App {

namespace {

// The interval a first argument asks for, or the default when it is not a
// run of digits. A lone "+" converts to 0 and so reaches the floor.
uint64_t ReadUpdateRate(const char* arg) {
  if (!SLib::STR_IsInt(arg) || arg[0] == '-') return kDefaultUpdateRate;
  // strtoull saturates at ULLONG_MAX when the digits overflow.
  const uint64_t rate = std::strtoull(arg, nullptr, 10);
  return rate < kMinUpdateRate ? kMinUpdateRate : rate;
}

}  // namespace

std::variant<RunInputs, UsageOutcome> ParseCommandLine(int argc, const char* const* argv,
                                                       std::string_view defaultPath) {
  RunInputs inputs{kDefaultUpdateRate, std::string(defaultPath)};
  if (argc >= 2) inputs.updateRate = ReadUpdateRate(argv[1]);
  // A given path replaces the default without falling back to it.
  if (argc >= 3) inputs.path = argv[2];
  if (!PathExists(inputs.path)) return kUsage;
  return inputs;
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  // With an error code, exists() gives false when the status is unknown.
  return std::filesystem::exists(path, ec);
}

}  // namespace App
