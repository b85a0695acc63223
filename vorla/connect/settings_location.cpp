// The settings file's place (see settings_location.h).
#include "vorla/connect/settings_location.h"

#include <sys/stat.h>

#include <cstdlib>

namespace Vorla {

namespace {

// Unset and empty variables both come back as the empty string, which ChooseSettingsFile treats as
// not set.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

// Tries -F first, then $VORLA_CONFIG, and takes either without checking that the file exists. Only
// the fallback under $HOME is checked with stat, and any stat failure means no file.
std::optional<SettingsFileChoice> ChooseSettingsFile(const std::string& configPath) {
  if (!configPath.empty()) return SettingsFileChoice{configPath, true};
  if (std::string named = Variable("VORLA_CONFIG"); !named.empty()) return SettingsFileChoice{named, true};
  const std::string home = Variable("HOME");
  if (home.empty()) return std::nullopt;
  std::string fallback = home + "/.config/vorla.conf";
  struct stat status;
  if (stat(fallback.c_str(), &status) != 0) return std::nullopt;
  return SettingsFileChoice{std::move(fallback), false};
}

}  // namespace Vorla
