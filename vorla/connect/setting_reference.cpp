// Setting references (see setting_reference.h).
#include "vorla/connect/setting_reference.h"

#include <cstdlib>

#include "vorla/connect/bounded_file.h"

namespace Vorla {

namespace {

constexpr std::string_view kEnv = "${env:";
constexpr std::string_view kFile = "${file:";

// The text between the prefix and the closing brace, when `value` is exactly such a reference.
std::optional<std::string_view> Inside(std::string_view value, std::string_view prefix) {
  // Only a value that is wholly a reference counts: "x${env:A}" stays a literal. "${env:}" gives
  // an empty inside.
  if (!value.starts_with(prefix) || !value.ends_with('}')) return std::nullopt;
  // "${env:HOME}" gives "HOME"; the inside is taken as written, with no trimming.
  return value.substr(prefix.size(), value.size() - prefix.size() - 1);
}

void DropOneLineEnd(std::string& text) {
  // Only one line end goes: "a\n\n" becomes "a\n".
  if (text.ends_with("\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with('\n')) {
    text.pop_back();
  }
}

}  // namespace

std::optional<std::string> SystemReferences::Environment(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool SystemReferences::File(const std::string& path, std::string& content, std::string& why) const {
  // File content, like a settings file, is read within kMaxSettingsFileBytes.
  return ReadBoundedFile(path, kMaxSettingsFileBytes, content, why);
}

bool IsReference(std::string_view value) {
  return Inside(value, kEnv).has_value() || Inside(value, kFile).has_value();
}

bool ResolveValue(std::string_view value, const ReferenceSource& source, const std::string& baseDir,
                  std::string& out, std::string& why) {
  if (const std::optional<std::string_view> name = Inside(value, kEnv)) {
    // An empty name is not looked up; it fails as "the environment variable '' is not set".
    const std::optional<std::string> found = name->empty() ? std::nullopt : source.Environment(std::string(*name));
    if (!found) {
      why = "the environment variable '" + std::string(*name) + "' is not set";
      return false;
    }
    out = *found;
    return true;
  }
  if (const std::optional<std::string_view> path = Inside(value, kFile)) {
    if (path->empty()) {
      why = "${file:} names no file";
      return false;
    }
    // An absolute path, or any path when baseDir is empty, is used as written; otherwise baseDir
    // "/etc" and "ca.pem" give "/etc/ca.pem".
    const std::string full =
        path->front() == '/' || baseDir.empty() ? std::string(*path) : baseDir + "/" + std::string(*path);
    std::string reason;
    if (!source.File(full, out, reason)) {
      // The full path is shown in parentheses only when it differs from the one written.
      why = "cannot read " + std::string(value) + (full == *path ? "" : " (" + full + ")") + ": " + reason;
      return false;
    }
    // The line end goes before the NUL check, so content is judged as it will be used.
    DropOneLineEnd(out);
    if (out.find('\0') != std::string::npos) {
      why = std::string(value) + " holds a NUL byte";
      return false;
    }
    return true;
  }
  // Anything that is not wholly a reference is copied unchanged, "${" inside it included.
  out = value;
  return true;
}

}  // namespace Vorla
