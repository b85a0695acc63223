// The assembly of a run's cluster settings (see cluster_settings.h).
#include "vorla/connect/cluster_settings.h"

#include <sys/stat.h>

#include <optional>

#include "kafka/defaults.h"
#include "kafka/secret_settings.h"
#include "kafka/setting_check.h"
#include "vorla/connect/java_settings.h"
#include "vorla/connect/settings_file.h"
#include "vorla/connect/settings_location.h"

namespace Vorla {

namespace {

// False when stat fails, so a path that cannot be examined never yields a warning; true when
// either the group-read or the other-read bit is set.
bool ReadableByOthers(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

// The file's settings, and the warning when it holds a secret's value that others may read.
Status LoadFile(const std::string& configPath, const ReferenceSource& source, ClusterSettings& out) {
  // No chosen file is not a failure: the run goes on with no settings from a file, as when no file
  // exists anywhere.
  const std::optional<SettingsFileChoice> choice = ChooseSettingsFile(configPath);
  if (!choice) return {};
  // Remembers where this file's settings begin, so that only they are scanned for secrets below.
  const size_t first = out.settings.size();
  if (Status read = ReadSettingsFile(choice->path, source, out.settings); !read) return read;
  // At most one warning per file because of the break: a file at 0604 holding ssl.key.password and
  // then sasl.password is warned of once, naming ssl.key.password, the first one found.
  for (size_t i = first; i < out.settings.size(); ++i) {
    const Setting& setting = out.settings[i];
    // The permission check comes last, so stat runs only for a secret written as itself.
    if (Kafka::IsSecretSetting(setting.name) && !setting.referenced && ReadableByOthers(choice->path)) {
      out.warnings.push_back(choice->path + " holds the value of " + setting.name +
                             " and others than its owner may read it: chmod 600 " + choice->path +
                             ", or write the value as ${env:NAME} or ${file:PATH}");
      break;
    }
  }
  return {};
}

// One -X value, "name=value".
Status LoadProperty(const std::string& given, const ReferenceSource& source, ClusterSettings& out) {
  Setting setting;
  // The origin is set before any check, so every failure below, the missing '=' included, names
  // the redacted "-X ..." form.
  setting.origin = "-X " + Kafka::ShownSetting(given);
  const size_t equals = given.find('=');
  // Refuses "linger.ms" (no '=') and "=5" (an empty name); unlike a file line, neither name nor
  // value is trimmed.
  if (equals == std::string::npos || equals == 0) return BadUsage(setting.origin, "expected property=value");
  setting.name = given.substr(0, equals);
  const std::string_view value = std::string_view(given).substr(equals + 1);
  // Decided on the text as written, before resolving, so a resolved secret still counts as
  // referenced and is not warned of.
  setting.referenced = IsReference(value);
  std::string why;
  // An empty base folder makes a relative ${file:} path resolve from the current folder.
  if (!ResolveValue(value, source, "", setting.value, why)) return BadUsage(setting.origin, why);
  if (Kafka::IsSecretSetting(setting.name) && !setting.referenced) {
    // The warning names only the setting, never its value.
    out.warnings.push_back("-X " + setting.name +
                           ": values on the command line show in process listings; write -X " + setting.name +
                           "=${env:NAME} or put it in a settings file (-F)");
  }
  out.settings.push_back(std::move(setting));
  return {};
}

// Every setting, in order, as the producer library would take it.
Status CheckSettings(const std::vector<Setting>& settings) {
  // One checker serves all settings in their order, and the first refusal ends the check, reported
  // at that setting's origin.
  Kafka::SettingCheck check;
  for (const Setting& setting : settings) {
    // Java advice is asked for first, so a copied Java setting is reported with what to write
    // instead rather than with the library's reason.
    if (std::optional<std::string> advice = JavaSettingAdvice(setting.name, setting.value)) {
      return BadUsage(setting.origin, *advice);
    }
    std::string reason;
    if (!check.Accepts(setting.name, setting.value, reason)) return BadUsage(setting.origin, reason);
  }
  return {};
}

}  // namespace

Status LoadClusterSettings(const ConnectOptions& options, const ReferenceSource& source, ClusterSettings& out) {
  // Resets both lists so that nothing from an earlier call stays; the tests reuse one
  // ClusterSettings across loads. A failure part way leaves what was loaded before it.
  out = {};
  if (Status file = LoadFile(options.configPath, source, out); !file) return file;
  // Taken as written: not resolved as a reference and marked as not referenced; an empty value is
  // still added.
  if (options.brokers) out.settings.push_back({"bootstrap.servers", *options.brokers, "--brokers"});
  for (const std::string& given : options.properties) {
    if (Status taken = LoadProperty(given, source, out); !taken) return taken;
  }
  // Checks run only once everything is loaded, so a reading or -X syntax failure is reported
  // before any refusal by the library, as with --brokers "" followed by the bad -X
  // bootstrap.servers.
  return CheckSettings(out.settings);
}

std::string BootstrapServers(const std::vector<Setting>& settings) {
  // Scans from the end because later settings win: file:1, then --brokers flag:2, then -X x:3
  // gives x:3.
  for (auto setting = settings.rbegin(); setting != settings.rend(); ++setting) {
    if (setting->name == "bootstrap.servers") return setting->value;
  }
  return KafkaDefaults::kBrokers;
}

std::vector<std::string> LibrarySettings(const std::vector<Setting>& settings) {
  std::vector<std::string> properties;
  properties.reserve(settings.size());
  // Duplicates are kept in order; when a client applies them one by one, the later value replaces
  // the earlier one.
  for (const Setting& setting : settings) properties.push_back(setting.name + "=" + setting.value);
  return properties;
}

}  // namespace Vorla
