// Which settings file a run reads: the one -F names, else the one $VORLA_CONFIG names, else
// ~/.config/vorla.conf when there is one.
#pragma once

#include <optional>
#include <string>

namespace Vorla {

struct SettingsFileChoice {
  std::string path;
  bool named = false;  // by -F or $VORLA_CONFIG, so that it must exist; false for the default file
};

// The file to read for `configPath` (the -F value, empty when not given) and the process's
// environment ($VORLA_CONFIG, $HOME); none when nothing names one and the default file does not
// exist. An empty variable counts as not set.
std::optional<SettingsFileChoice> ChooseSettingsFile(const std::string& configPath);

}  // namespace Vorla
