// Fuzzes the settings file reader and the checks every setting goes through: the input is a
// settings file's text. References are served from a small fixed set (two variables, one file),
// never from the machine. Besides memory faults, the harness stops when a setting read comes
// out with a name that is empty or has blanks at its ends, an origin that is not "FILE:LINE",
// or a value holding a NUL byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "kafka/setting_check.h"
#include "vorla/connect/java_settings.h"
#include "vorla/connect/settings_file.h"

namespace {

constexpr size_t kMaxInput = 1 << 14;

class FixedReferences : public Vorla::ReferenceSource {
 public:
  std::optional<std::string> Environment(const std::string& name) const override {
    if (name == "PW") return std::string("s3cret");
    if (name == "EMPTY") return std::string();
    return std::nullopt;
  }
  bool File(const std::string& path, std::string& content, std::string& why) const override {
    if (path != "/cfg/ca.pem") {
      why = "No such file or directory";
      return false;
    }
    content = "-----BEGIN CERTIFICATE-----\r\n";
    return true;
  }
};

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Vorla::Setting> settings;
  const Vorla::Status read = Vorla::ParseSettingsFile(text, "/cfg/v.conf", FixedReferences(), settings);
  if (!read) FUZZ_CHECK(read.Error().status == Vorla::kExitBadUsage && read.Error().what.starts_with("/cfg/v.conf:"));
  Kafka::SettingCheck check;
  for (const Vorla::Setting& setting : settings) {
    FUZZ_CHECK(!setting.name.empty() && !Blank(setting.name.front()) && !Blank(setting.name.back()));
    FUZZ_CHECK(setting.origin.starts_with("/cfg/v.conf:"));
    FUZZ_CHECK(setting.value.find('\0') == std::string::npos);
    Vorla::JavaSettingAdvice(setting.name, setting.value);
    std::string reason;
    check.Accepts(setting.name, setting.value, reason);
  }
  return 0;
}
