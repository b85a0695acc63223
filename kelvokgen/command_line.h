// The program's command line, `kelvokgen [updateRate] [path]`: settles the
// update interval and the table file path, or says that the usage text is due.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace App {

inline constexpr std::string_view kDefaultTablePath =
    "/var/www/vorla/live/VORLA.Kelvo/Stream/PlayerMotionData_SAMPLE.vorla";
inline constexpr uint64_t kDefaultUpdateRate = 100;  // milliseconds
inline constexpr uint64_t kMinUpdateRate = 10;       // floor for an interval given on the command line

// Both inputs of the run sequence.
struct RunInputs {
  uint64_t updateRate;
  std::string path;
};

// The path is missing: the caller prints `text` followed by a line end (two
// lines of output) and ends the program with `exitStatus`, building nothing.
struct UsageOutcome {
  std::string_view text;
  int exitStatus;
};

inline constexpr UsageOutcome kUsage{
    "Please pass in a path to an existing .vorla file.\nUsage: ./kelvokgen [updateRate] [path]", 1};

// Reads `argv` as main receives it (argv[0] is the program). The first argument
// is only ever an interval: an unsigned decimal run (a leading "+" allowed,
// saturating at 2^64 - 1), raised to kMinUpdateRate; anything else leaves the
// default. The second argument, when present, is the path and must exist;
// otherwise `defaultPath` must exist. Arguments after the second are ignored.
// Prints nothing.
std::variant<RunInputs, UsageOutcome> ParseCommandLine(int argc, const char* const* argv,
                                                       std::string_view defaultPath = kDefaultTablePath);

// True when the file status of `path`, following symbolic links, names any
// existing file type (directories included). A status query that fails for a
// reason other than absence (a permission error, a symbolic link loop, a name
// too long) counts as not existing.
bool PathExists(const std::string& path);

}  // namespace App
